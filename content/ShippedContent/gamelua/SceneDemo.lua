-- The demo's scene: the playground template (props, platform, water, ball, sparks and wall)
-- with relays that write what happens to the game log.
local print = Quillbase.Util.Log
local V = VellumEngine
local S = Game.Scene

local SceneDemo = {}

local function child(root, name) return root.transform:Find(name).gameObject end

function SceneDemo.Start()
    local template = V.Resources.Load("demo/Playground")
    if template == nil then
        print("scene demo: the playground template is not registered")
        return
    end
    local root = V.Object.Instantiate(template)
    -- Away from the rest of the demo; its own camera shows it in a corner of the screen.
    root.transform.position = Vector3.New(100, 0, 0)
    local loading = V.GameObject.Find("loadingCanvas")
    if loading ~= nil then loading:SetActive(false) end

    local ball = child(root, "Ball")
    local ballRelay = ball:AddComponent(S.ColliderTrigger)
    ballRelay.onTriggerEnter = function(other) print("scene demo: the ball entered " .. other.gameObject.name) end
    ballRelay.onTriggerExit = function(other) print("scene demo: the ball left " .. other.gameObject.name) end
    ballRelay.onCollisionEnter = function(c)
        print(string.format("scene demo: the ball hit %s at %.1f m/s", c.gameObject.name, c.relativeVelocity:Magnitude()))
    end

    local zone = child(root, "TriggerZone")
    zone:AddComponent(S.ColliderTrigger).onTriggerEnter = function(other)
        print("scene demo: " .. other.gameObject.name .. " fell into the trigger zone")
    end

    local hits = 0
    child(root, "Sparks"):AddComponent(S.ParticleTrigger).onParticleCollision = function(other)
        hits = hits + 1
        if hits <= 3 then print("scene demo: sparks hit the " .. other.name) end
    end
    child(root, "Wall"):AddComponent(S.ParticleTrigger).onParticleCollision = function(other)
        if hits <= 3 then print("scene demo: the wall was hit by " .. other.name) end
    end

    local platform = child(root, "Platform"):GetComponent(RollControl)
    print(string.format("scene demo: the platform shuttles %.0f units at %.0f units per second", platform.distance, platform.speed))
    return root
end

return SceneDemo
