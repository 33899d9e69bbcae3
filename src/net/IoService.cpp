#include "net/IoService.h"

#include <thread>

#include <asio/executor_work_guard.hpp>

#include "engine/ThreadName.h"

namespace GameLib::socket {

asio::io_context& IoService::Context() {
    struct Service {
        asio::io_context context{1};
        asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(context);
        std::thread thread{[this] {
            VellumEngine::ThreadName::SetCurrent("qb-net-io");
            context.run();
        }};
    };
    // Deliberately never destroyed: a socket may outlive every other static object.
    static Service* service = new Service();
    return service->context;
}

}  // namespace GameLib::socket
