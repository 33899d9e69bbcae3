-- The physics classes as scripts use them: bodies and their settings, forces, raycasts,
-- layers, and the warnings for values the world refuses.
-- expect-output: Rigidbody mass must be a positive finite number
-- expect-output: Collider radius must be positive
local T = require "testkit"
local V = VellumEngine

function gameTick() end

function Start(root)
    coroutine.start(function()
        local floor = V.GameObject.New("floor")
        floor.transform.position = Vector3.New(0, -0.5, 0)
        floor:AddComponent(V.BoxCollider).size = Vector3.New(20, 1, 20)

        local ball = V.GameObject.New("ball")
        ball.transform.position = Vector3.New(0, 3, 0)
        local sphere = ball:AddComponent(V.SphereCollider)
        local body = ball:AddComponent(V.Rigidbody)
        T.eq(body.mass, 1, "default mass")
        T.eq(body.useGravity, true, "gravity on")
        T.ok(sphere.attachedRigidbody == nil, "attached at the next physics step")
        body.mass = 0
        T.eq(body.mass, 1, "a mass of 0 is refused")
        sphere.radius = -2
        T.eq(sphere.radius, 2, "a negative radius is taken as its size")
        sphere.radius = 0.5
        T.near(V.Physics.gravity.y, -9.81, 1e-5, "gravity")

        coroutine.step(45)
        T.ok(sphere.attachedRigidbody == body, "the collider is the body's shape")
        T.near(ball.transform.position.y, 0.5, 0.05, "resting on the floor")

        -- A ray from above finds the ball, then the floor under a mask.
        local hit = V.Physics.Raycast(Vector3.New(0, 10, 0), Vector3.New(0, -1, 0))
        T.ok(hit ~= nil, "a hit")
        T.eq(hit.collider.gameObject.name, "ball", "the nearest collider")
        T.ok(hit.rigidbody == body, "with its body")
        T.near(hit.distance, 9, 0.06, "distance")
        T.near(hit.point.y, 1, 0.06, "point")
        floor.layer = 8
        ball.layer = 9
        hit = V.Physics.Raycast(Vector3.New(0, 10, 0), Vector3.New(0, -1, 0), 100, 2 ^ 8)
        T.eq(hit and hit.collider.gameObject.name, "floor", "the mask leaves the ball out")
        T.eq(V.Physics.Raycast(Vector3.New(0, 10, 0), Vector3.New(0, 1, 0)), nil, "nothing above")

        -- An impulse sends it up; velocity reads back.
        body:AddForce(Vector3.New(0, 5, 0), V.ForceMode.VelocityChange)
        coroutine.step(1)
        T.ok(body.velocity.y > 3, "the impulse took ("  .. body.velocity.y .. ")")
        -- Ignoring the pair of layers: the ball falls through the floor.
        V.Physics.IgnoreLayerCollision(8, 9)
        T.eq(V.Physics.GetIgnoreLayerCollision(8, 9), true, "ignored")
        coroutine.step(45)
        T.ok(ball.transform.position.y < -1, "fell through (" .. ball.transform.position.y .. ")")

        -- A kinematic body follows its transform.
        body.isKinematic = true
        ball.transform.position = Vector3.New(3, 2, 0)
        coroutine.step(5)
        T.eq(ball.transform.position.x, 3, "kinematic: stays where put")
        T.eq(ball.transform.position.y, 2, "kinematic: no gravity")

        -- Primitives come with their colliders; a stool of a seat and a leg is one body;
        -- a floor made inactive is not there.
        local ground = V.GameObject.CreatePrimitive(V.PrimitiveType.Plane)
        T.eq(ground.name, "Plane", "named after its kind")
        ground.transform.position = Vector3.New(20, 0, 0)
        local seat = V.GameObject.CreatePrimitive(V.PrimitiveType.Cylinder)
        T.eq(seat.name, "Cylinder", "a cylinder")
        T.ok(seat:GetComponent(V.CapsuleCollider) ~= nil, "with a capsule")
        seat.transform.position = Vector3.New(20, 4, 0)
        seat.transform.localScale = Vector3.New(1, 0.1, 1)
        local leg = V.GameObject.CreatePrimitive(V.PrimitiveType.Cube)
        leg.transform:SetParent(seat.transform, false)
        leg.transform.localScale = Vector3.New(0.2, 10, 0.2)      -- 0.2 x 1 x 0.2
        leg.transform.localPosition = Vector3.New(0, -6, 0)       -- its foot 1.1 below the seat's centre
        local stool = seat:AddComponent(V.Rigidbody)
        stool.freezeRotation = true
        coroutine.step(60)
        T.ok(leg:GetComponent(V.BoxCollider).attachedRigidbody == stool, "the leg is a shape of the seat's body")
        T.near(leg.transform.position.y, 0.5, 0.06, "the leg stands on the plane (" .. leg.transform.position.y .. ")")
        ground:SetActive(false)
        coroutine.step(30)
        T.ok(seat.transform.position.y < -1, "the plane made inactive is gone (" .. seat.transform.position.y .. ")")
        T.done()
    end)
end
