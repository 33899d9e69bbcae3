-- Settings of the demo game. Edit them here, or set the environment variables named below
-- when starting the player.
require "framework.functions"

local GameConfig = {
    -- Print a line with the frame count every this many frames.
    tickReportEvery = 30,
    -- Draw the frame rate (recorded by the GUI layer; a window shows it later).
    showFps = true,
    -- The rendered scene turns blurred after this many seconds of game time.
    blurAfterSeconds = 4,
    -- The demo game server (tools/demo_server): "host:port", e.g. 127.0.0.1:7000.
    server = os.getenv("QUILLBASE_DEMO_SERVER"),
    -- A file to download with progress, e.g. http://127.0.0.1:8000/big.bin.
    downloadUrl = os.getenv("QUILLBASE_DEMO_DOWNLOAD"),
}

GameConfig.serverHost, GameConfig.serverPort = splitAddress(GameConfig.server)

return GameConfig
