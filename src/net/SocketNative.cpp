#include "net/SocketNative.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include "boot/HostLuaDelegate.h"
#include "engine/Console.h"
#include "engine/VirtualClockWaits.h"
#include "lua/ScriptCallback.h"
#include "net/FrameAssembler.h"
#include "net/IoService.h"
#include "net/LittleEndian.h"
#include "net/ReceiveWaiter.h"

namespace GameLib::socket {
using asio::ip::tcp;
using VellumEngine::BytesPtr;

namespace {
// One recv takes up to this much: a burst of small frames costs one system call.
constexpr std::size_t kReceiveChunkBytes = 64 * 1024;

void Log(const std::string& text) { VellumEngine::Console::Write(VellumEngine::LogType::Log, text); }

void ReportStatus(int status) {
    // A copy: the callback may replace the hub's instance while it runs.
    if (auto hub = GameLib::hostLua::HostLuaDelegate::initstance()) hub->setHost2LuaSocketStatusCallBack(status);
}
}  // namespace

std::mutex SocketNative::locker;

// One TCP connection attempt and, once it succeeds, the connection. The asio socket is
// touched only on the I/O thread; the receive thread reads the native descriptor, which
// stays open as long as anyone holds the Connection, so it is never reused under a reader.
struct SocketNative::Connection : std::enable_shared_from_this<Connection> {
    explicit Connection(asio::io_context& io) : socket(io) {}

    tcp::socket socket;
    std::atomic<ReceiveWaiter::Socket> fd{ReceiveWaiter::kNoSocket};
    std::atomic<bool> connected{false};
    std::atomic<bool> isSuccessCallBack{false};  // connected and not yet reported
    std::atomic<bool> connecting{false};         // begun and not yet completed or failed
    std::atomic<int> unsent{0};                  // frames not yet written to the system
    std::atomic<bool> midFrame{false};           // the receive thread holds part of a frame
    std::mutex mutex;                            // orders the connect completion against close
    bool closed = false;
    FrameAssembler frames;              // the receive thread's
    bool shut = false;                  // I/O thread: no more sends
    std::deque<BytesPtr> outgoing;      // I/O thread: frames being written, one at a time

    // I/O thread: resolve, open, set the options and begin the connect.
    void start(const std::string& host, int port, bool useDns) {
        {
            std::lock_guard lock(mutex);
            if (closed) return;
        }
        try {
            struct Settled {  // every way out of here but a begun connect ends the attempt
                Connection& c;
                bool begun = false;
                ~Settled() {
                    if (!begun) c.connecting = false;
                }
            } settled{*this};
            if (port < 0 || port > 65535) throw std::invalid_argument("port " + std::to_string(port) + " is out of range");
            tcp::resolver resolver(socket.get_executor());
            const std::string service = std::to_string(port);
            auto found = useDns ? resolver.resolve(host, service, tcp::resolver::numeric_service)
                                : resolver.resolve(tcp::v4(), host, service, tcp::resolver::numeric_service);
            const tcp::endpoint endpoint = found.begin()->endpoint();
            socket.open(endpoint.protocol());
            socket.set_option(tcp::no_delay(true));
            socket.set_option(asio::socket_base::send_buffer_size(kSocketBufferBytes));
            socket.set_option(asio::socket_base::receive_buffer_size(kSocketBufferBytes));
            fd = ReceiveWaiter::Socket(socket.native_handle());
            socket.async_connect(endpoint, [self = shared_from_this(), host, port](const asio::error_code& ec) {
                self->completed(ec, host, port);
            });
            settled.begun = true;
        } catch (const std::exception& e) {
            Log("SocketNative.connect " + host + ":" + std::to_string(port) + " failed: " + e.what());
        }
    }

    void completed(const asio::error_code& ec, const std::string& host, int port) {
        {
            std::lock_guard lock(mutex);
            connecting = false;
            if (closed) return;  // closed or replaced meanwhile: nothing to report
            if (!ec) {
                connected = true;
                isSuccessCallBack = true;
                return;
            }
        }
        Log("SocketNative.connect " + host + ":" + std::to_string(port) + " failed: " + ec.message());
    }

    // I/O thread: frames go out in order, one write in flight at a time.
    void write(BytesPtr frame) {
        if (shut) {
            --unsent;
            return;
        }
        outgoing.push_back(std::move(frame));
        if (outgoing.size() == 1) writeNext();
    }
    void writeNext() {
        asio::async_write(socket, asio::buffer(*outgoing.front()), [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
            // A failed send is not reported; the frames behind it are dropped with it.
            if (ec || self->outgoing.empty()) {
                self->unsent -= int(self->outgoing.size());
                self->outgoing.clear();
                return;
            }
            self->outgoing.pop_front();
            --self->unsent;
            if (!self->outgoing.empty()) self->writeNext();
        });
    }

    // Main thread. The shutdown runs on the I/O thread after the sends queued before it.
    void close() {
        {
            std::lock_guard lock(mutex);
            closed = true;
            connected = false;
            isSuccessCallBack = false;
            connecting = false;
        }
        asio::post(socket.get_executor(), [self = shared_from_this()] {
            asio::error_code ignored;
            self->shut = true;
            self->socket.cancel(ignored);
            self->socket.shutdown(tcp::socket::shutdown_both, ignored);
        });
    }

    // Receive thread: a corrupt stream ends the connection at once.
    void shutdownNow() {
        connected = false;
        ReceiveWaiter::ShutdownBoth(fd);
    }
};

// One receive run: its flag and its thread, which the run's end joins. The thread sleeps
// in poll without a time-out; the main thread wakes it through its waiter when the run ends
// and when the connection it should read changes (a new connect, a completed connect).
struct SocketNative::ReceiveRun {
    std::atomic<bool> isReceive{true};
    ReceiveWaiter waiter;
    std::thread thread;

    ~ReceiveRun() {
        isReceive = false;
        wake();
        if (thread.joinable()) thread.join();
    }
    void wake() const { waiter.Wake(); }
    // Waits until the socket has data or a wake-up comes; false for a wake-up: the caller
    // looks at its connection again.
    bool wait(ReceiveWaiter::Socket socket) const { return waiter.Wait(socket); }
};

SocketNative::SocketNative() {
    virtualClockWait_ = VellumEngine::VirtualClockWaits::Add([this] { return busy(); });
}

SocketNative::~SocketNative() {
    VellumEngine::VirtualClockWaits::Remove(virtualClockWait_);
    thread_.reset();
    if (auto conn = connection()) conn->close();
}

std::shared_ptr<SocketNative::Connection> SocketNative::connection() const {
    std::lock_guard lock(connectionMutex_);
    return socket_;
}

void SocketNative::connect(const std::string& ip, int port) {
    if (isConnect()) return;
    this->ip = ip;
    this->port = port;
    auto conn = std::make_shared<Connection>(IoService::Context());
    std::shared_ptr<Connection> old;
    {
        std::lock_guard lock(connectionMutex_);
        old = std::exchange(socket_, conn);
    }
    if (old) old->close();
    conn->connecting = true;
    if (thread_) thread_->wake();  // a receive run still waiting on the old connection
    asio::post(IoService::Context(), [conn, ip, port, useDns = isUseDns] { conn->start(ip, port, useDns); });
}

void SocketNative::startReceive() {
    if (thread_) return;
    thread_ = std::make_unique<ReceiveRun>();
    thread_->thread = std::thread([this, run = thread_.get()] {
        pthread_setname_np(pthread_self(), "qb-net-recv");
        receiveLoop(*run);
    });
}

void SocketNative::stopReceive() { thread_.reset(); }

void SocketNative::receiveLoop(ReceiveRun& run) {
    std::vector<std::uint8_t> chunk(kReceiveChunkBytes);
    BodyBatch bodies;  // a chunk's bodies, moved to the queue at once
    while (run.isReceive.load(std::memory_order_acquire)) {
        // The connection is held for as long as it is the one to read; a wake-up means
        // it may have been replaced or completed, and it is looked up again.
        std::shared_ptr<Connection> conn = connection();
        if (!conn || !conn->connected) {
            run.wait(ReceiveWaiter::kNoSocket);  // closed by the peer, or not connected yet: sleep until woken
            continue;
        }
        const ReceiveWaiter::Socket fd = conn->fd;
        bool current = true;
        while (current && conn->connected && run.isReceive.load(std::memory_order_acquire)) {
            try {
                std::ptrdiff_t n = ReceiveWaiter::ReadSome(fd, chunk.data(), chunk.size());
                if (n > 0) {
                    try {
                        conn->frames.Feed(chunk.data(), std::size_t(n), bodies);
                    } catch (...) {
                        receiveQueue_.Add(bodies);  // the frames ahead of a corrupt header still count
                        throw;
                    }
                    receiveQueue_.Add(bodies);
                    conn->midFrame = !conn->frames.waitingForHeader();
                } else if (n == 0) {
                    conn->connected = false;  // the peer closed; the scripts notice through isConnect
                } else {  // kWouldBlock: nothing more has arrived
                    current = run.wait(fd);
                }
            } catch (const CorruptStreamError& e) {
                Log(std::string("监听收包错误ERROR：") + e.what());
                conn->midFrame = false;
                conn->shutdownNow();
            } catch (const std::system_error& e) {
                conn->connected = false;  // reading failed: the connection is gone
                Log(std::string("监听收包错误ERROR：") + e.what());
            } catch (const std::exception& e) {
                Log(std::string("监听收包错误ERROR：") + e.what());
            }
        }
    }
}

std::size_t SocketNative::queuedCount() const { return receiveQueue_.size(); }

void SocketNative::handlerRecivePack() {
    if (auto conn = connection(); conn && conn->isSuccessCallBack.exchange(false)) {
        ReportStatus(kStatusConnected);
        // Unless the status callback closed the connection: then no thread may stay behind.
        if (conn == connection() && conn->connected) {
            if (thread_) thread_->wake();  // a run from an earlier connection reads this one now
            else startReceive();
        }
    }
    // Everything that has come is taken in under the lock once; up to maxBachNum bodies are
    // delivered from there, oldest first, with the receive callback set up once for them.
    const std::size_t n = std::min(receiveQueue_.Gather(), std::size_t(std::max(maxBachNum, 0)));
    if (n == 0) return;
    const std::uint64_t closes = closeCount_;
    QuillLua::CallbackRun run;
    for (std::size_t i = 0; i < n; ++i) {
        if (closeCount_ != closes) break;  // a callback closed the socket: the rest goes with the queue
        const VellumEngine::BytesView body = receiveQueue_.Take();
        if (body.empty()) break;  // a callback's own handlerRecivePack delivered the rest
        try {
            GameLib::hostLua::HostLuaDelegate::DeliverSocketBody(run, body);
        } catch (const std::exception& e) {
            Log(std::string("协议包回调出错") + e.what());
        }
    }
}

void SocketNative::send(VellumEngine::BytesView data) {
    if (data.size > kMaxBodyBytes)
        throw std::length_error("SocketNative.send: a body of " + std::to_string(data.size) +
                                " bytes exceeds the frame limit of " + std::to_string(kMaxBodyBytes) + " bytes");
    auto conn = connection();
    if (!conn || !conn->connected) return;
    if (data.empty()) {
        Log("发送数据包为空");
        return;
    }
    auto frame = std::make_shared<VellumEngine::Bytes>(FrameAssembler::kHeaderLen + data.size);
    le::Store(frame->data(), std::int16_t(data.size));
    std::memcpy(frame->data() + FrameAssembler::kHeaderLen, data.data, data.size);
    ++conn->unsent;
    asio::post(IoService::Context(), [conn = std::move(conn), frame = BytesPtr(std::move(frame))]() mutable {
        conn->write(std::move(frame));
    });
}

void SocketNative::close() {
    ++closeCount_;
    thread_.reset();  // joined first, so that nothing is queued after the queue is emptied
    receiveQueue_.clear();
    if (auto conn = connection()) conn->close();
    ReportStatus(kStatusClosed);
}

bool SocketNative::busy() const {
    auto conn = connection();
    if (!conn) return false;
    if (conn->connecting) return true;
    if (!conn->connected) return false;
    if (conn->unsent > 0) return true;
    if (!thread_) return false;  // nobody reads yet: what has come waits for the scripts
    if (conn->midFrame) return true;
    const int fd = conn->fd;
    return fd >= 0 && ReceiveWaiter::HasUnread(fd);
}

bool SocketNative::isConnect() const {
    auto conn = connection();
    return conn && conn->connected;
}

}  // namespace GameLib::socket
