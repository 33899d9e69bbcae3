-- The math values' properties engine users type (magnitude, sqrMagnitude, normalized) beside
-- the methods, on values made by scripts and on values handed over by native code; and the
-- game's name, which the window's title shows.
local T = require "testkit"
local V = VellumEngine

function Start()
    local cases = {
        { Vector3.New(3, 4, 12), 13, 169, Vector3.New(3 / 13, 4 / 13, 12 / 13) },
        { Vector3.New(0, 0, 0), 0, 0, Vector3.New(0, 0, 0) },  -- no direction: the zero vector
        { Vector3.New(-2, 0, 0), 2, 4, Vector3.New(-1, 0, 0) },
        { Vector2.New(6, 8), 10, 100, Vector2.New(0.6, 0.8) },
    }
    for i, c in ipairs(cases) do
        local v, magnitude, sqr, normalized = c[1], c[2], c[3], c[4]
        T.near(v.magnitude, magnitude, 1e-6, "magnitude " .. i)
        T.near(v.sqrMagnitude, sqr, 1e-6, "sqrMagnitude " .. i)
        T.eq(v.normalized, normalized, "normalized " .. i)
        T.eq(getmetatable(v.normalized), getmetatable(v), "normalized is of the same class " .. i)
        T.near(v:Magnitude(), magnitude, 1e-6, "the method still " .. i)
    end
    local v = Vector3.New(1, 2, 2)
    T.eq(v.normalized.magnitude, 1, "a normalized vector has length 1")
    T.eq(v.x, 1, "fields come first")
    T.eq(v.nothing, nil, "an unknown key is nil")
    T.eq(Vector3.Distance(Vector3.New(1, 0, 0), Vector3.New(4, 4, 0)), 5, "static functions")
    -- A value made by native code has the same properties.
    local go = V.GameObject.New("mover")
    go.transform.position = Vector3.New(0, 3, 4)
    T.near(go.transform.position.magnitude, 5, 1e-5, "a position read from native code")
    T.near(go.transform.position.normalized.y, 0.6, 1e-5, "its direction")

    -- The game's name: the player's own until a script names the game.
    T.eq(V.Application.productName, "Quillbase", "the default name")
    V.Application.productName = "Gem Quest"
    T.eq(V.Application.productName, "Gem Quest", "a script names the game")
    T.done()
end
