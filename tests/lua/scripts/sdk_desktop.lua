-- The SDK bridge on the desktop: the test table's answers, delivered to the global
-- callToVellum before ucall returns; JSON escaping of the data; the argument counts.
-- expect-output: ucall:201,a
-- expect-output: callToVellum:{"code":"201","data":"a,a"}
local T = require "testkit"
local cjson = require "cjson"

local answers = {}
function callToVellum(text) answers[#answers + 1] = text end

function Start(root)
    local sdk = root:GetComponent(Quillbase.SDKManager)
    T.ok(sdk ~= nil, "the installer put the bridge on the boot object")
    T.eq(tostring(Quillbase.SDKManager), "Quillbase.SDKManager", "registered")
    T.eq(Quillbase.SDKManager.New, nil, "no New")
    T.eq(Quillbase.AppConst.Version, "1.0.0", "the version came from ucall(4)")
    answers = {}

    T.eq(sdk:ucall(4, ""), "1.0.0", "version")
    T.eq(sdk:ucall(3), "", "code 3, one argument")
    T.eq(#answers, 0, "no answer for 3 or 4")

    T.eq(sdk:ucall(1, "abc"), "abc", "code 1 returns its data")
    T.eq(answers[1], '{"code":"1","data":"test"}', "and answered first")
    T.eq(sdk:ucall(201, "a"), "", "code 201")
    T.eq(answers[2], '{"code":"201","data":"a,a"}', "answer of 201")
    T.eq(sdk:ucall(2001), "", "code 2001")
    T.eq(answers[3], '{"code":"2001","data":"testLoginSdkParam"}', "answer of 2001")
    T.eq(sdk:ucall(2009, "x"), "ml", "code 2009")
    T.eq(#answers, 3, "one answer each")

    local tricky = 'say "hi" \\ back\nslash\t中文'
    sdk:ucall(201, tricky)
    local decoded = cjson.decode(answers[4])
    T.eq(decoded.code, "201", "escaped answer is JSON")
    T.eq(decoded.data, tricky .. "," .. tricky, "holding the data unchanged")

    sdk:callToVellum("direct text")
    T.eq(answers[5], "direct text", "callToVellum hands the text on unchanged")
    T.eq(#answers, 5, "once")
    sdk:showLogEnable(false)
    T.eq(sdk:ucall(2, ""), "Orvendel", "ucall still works with the log off")
    sdk:showLogEnable(true)

    T.raises(function() sdk:ucall() end, "invalid arguments to method: Quillbase.SDKManager.ucall")
    T.raises(function() sdk:ucall(1, "a", "b") end, "invalid arguments to method: Quillbase.SDKManager.ucall")
    T.raises(function() sdk:showLogEnable() end, "invalid arguments to method: Quillbase.SDKManager.showLogEnable")

    -- A script error inside the answer's handler reaches the caller of ucall.
    callToVellum = function() error("handler refused") end
    T.raises(function() sdk:ucall(1, "x") end, "handler refused")
    T.done()
end
