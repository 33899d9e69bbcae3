-- The HTTP library is opened by the first HTTP load, not at start-up: a game that never
-- downloads never pays for it. Read from the process's own memory map.
-- served: hello.txt <<< hello
-- frames: 600
local T = require "testkit"
local base = "http://127.0.0.1:" .. tostring(os.getenv("QB_HTTP_PORT"))

local function httpLibraryMapped()
    local maps = io.open("/proc/self/maps", "r")
    if not maps then return nil end
    local text = maps:read("*a")
    maps:close()
    return text:find("libcurl", 1, true) ~= nil
end

function Start(root)
    coroutine.start(function()
        T.eq(httpLibraryMapped(), false, "libcurl before any HTTP load")
        local load = VellumEngine.UrlLoad.New(base .. "/hello.txt")
        coroutine.www(load)
        T.eq(load.text, "hello", "the HTTP load")
        T.eq(httpLibraryMapped(), true, "libcurl after an HTTP load")
        T.done()
    end)
end
