-- What the demo game shows: the shell's values at start, then frame ticks and the frame rate.
require "framework.class"
require "framework.functions"

local Util = Quillbase.Util
-- Lines go through the game log: the terminal and the day's log file both get them.
local print = Util.Log
local Time = VellumEngine.Time

local GameScene = class("GameScene")

function GameScene:ctor(config, root)
    self.config = config
    self.root = root
    self.ticks, self.fixedSteps, self.lateSteps = 0, 0, 0
    self.lastReport = Time.realtimeSinceStartup
end

function GameScene:ShowShell()
    print("Quillbase demo: " .. Quillbase.AppConst.AppName .. " version " .. Quillbase.AppConst.Version)
    print("  boot object      " .. tostring(self.root))
    print("  data folder      " .. Util.DataPath)
    print("  content          " .. Util.AppContentPath())
    print("  relative URLs    " .. Util.GetRelativePath())
    print("  platform         " .. tostring(VellumEngine.Application.platform) .. ", screen " ..
          VellumEngine.Screen.width .. "x" .. VellumEngine.Screen.height)
    print("  network          available=" .. tostring(Util.NetAvailable) .. " wifi=" .. tostring(Util.IsWifi))
    print("  time (ms)        " .. tostring(Util.GetTime()))
    print("  md5('quillbase') " .. Util.md5("quillbase"))
    print("  Float(2.345)     " .. Util.Float(2.345) .. ", Uid('role_12_345') = " .. Util.Uid("role_12_345"))
end

function GameScene:OnTick(deltaTime)
    self.ticks = self.ticks + 1
    local every = self.config.tickReportEvery
    if self.ticks % every == 0 then
        local now = Time.realtimeSinceStartup
        local fps = now > self.lastReport and every / (now - self.lastReport) or 0
        self.lastReport = now
        print(string.format("frame %d: %d ticks, %d fixed steps, %d late steps, %.2f s of game time, %.1f fps",
            Time.frameCount, self.ticks, self.fixedSteps, self.lateSteps, Time.time, fps))
    end
end

return GameScene
