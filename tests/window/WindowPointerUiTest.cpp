// The window's mouse through the UI's event system to the script relays, under Xvfb: a
// click made with xdotool reaches a TouchTrigger's callbacks, a drag a DragTrigger's.
#include <string>

#include "window/WindowFixture.h"

using QuillTest::WindowFixture;

namespace {
// A 320 x 180 screen with two elements: "tap" (a TouchTrigger) with its lower-left corner at
// (20, 20), 100 x 60; "drag" (a DragTrigger) at (180, 20), 120 x 140. Positions in the
// callbacks are screen pixels from the lower left.
const char* kGame = R"(
local E = VellumEngine
local UI = E.UI

local function element(name, parent, x, y, w, h)
    local go = E.GameObject.New(name)
    local rt = go:AddComponent(E.RectTransform)
    rt:SetParent(parent.transform, false)
    rt.anchorMin = Vector2.New(0, 0)
    rt.anchorMax = Vector2.New(0, 0)
    rt.pivot = Vector2.New(0, 0)
    rt.sizeDelta = Vector2.New(w, h)
    rt.anchoredPosition = Vector2.New(x, y)
    go:AddComponent(UI.Image).color = Color.New(0.2, 0.45, 0.8, 1)
    return go
end

local function report(what)
    return function(_, target, x, y)
        if x then print(string.format("%s %s at %d,%d", target, what, x, y)) else print(target .. " " .. what) end
    end
end

function Start()
    E.GameObject.Find("loadingCanvas"):SetActive(false)
    local canvas = E.GameObject.New("TestCanvas")
    canvas:AddComponent(UI.Canvas).sortingOrder = 10
    canvas:AddComponent(UI.GraphicRaycaster)
    if E.EventSystems.EventSystem.current == nil then
        E.GameObject.New("EventSystem"):AddComponent(E.EventSystems.EventSystem)
    end
    local tap = element("Tap", canvas, 20, 20, 100, 60):AddComponent(TouchTrigger)
    tap:setParamStyle(1)
    tap:setLuaCallback(report("click"), "tap", report("down"), report("up"))
    local drag = element("Drag", canvas, 180, 20, 120, 140):AddComponent(DragTrigger)
    drag:setParamStyle(1)
    drag:setLuaCallback(report("click"), "drag", report("down"), report("up"), report("begin drag"), report("drag"),
        report("end drag"))
    print("ui ready")
end
)";
}  // namespace

// Callbacks are checked through the lines the script prints, each made of target, event and
// position, such as "tap down at 50,40". Clicks that must have no effect are followed by one that
// must, so their silence can be judged from the output up to that last click.
TEST_F(WindowFixture, AClickInTheWindowReachesTheTouchTriggersCallbacks) {
    WriteGame(kGame);
    StartWindowed("--screen 320x180");
    // The script prints this as the last step of Start, when both triggers have their callbacks; a
    // click sent earlier could find no element to hit.
    ASSERT_TRUE(player_.WaitForOutput("ui ready")) << player_.output();
    std::string window = std::to_string(FindWindow());
    ASSERT_NE(window, "0");
    // Window (50, 139) from the top-left is screen (50, 40) from the lower-left: inside "tap".
    ASSERT_EQ(Xdotool("mousemove --window " + window + " 50 139 click 1"), 0);
    // Click is the last of the three events expected, so once its line has arrived the copy taken
    // next should hold the down and up lines too.
    ASSERT_TRUE(player_.WaitForOutput("tap click at 50,40")) << player_.output();
    std::string output = player_.output();
    size_t down = output.find("tap down at 50,40"), up = output.find("tap up at 50,40"), click = output.find("tap click at 50,40");
    // A missing text gives npos, the largest size_t, which would let "down before up" pass without
    // an up line; both are therefore asserted before the order is compared.
    ASSERT_NE(down, std::string::npos) << output;
    ASSERT_NE(up, std::string::npos) << output;
    EXPECT_LT(down, up);
    EXPECT_LT(up, click);
    // Outside every element, and with another button: nothing.
    ASSERT_EQ(Xdotool("mousemove --window " + window + " 150 20 click 1 mousemove --window " + window + " 50 139 click 3"), 0);
    // Silence cannot be waited for, so a second good click marks the end of the quiet stretch. Its
    // x of 60 instead of 50 tells its lines from those of the first click.
    ASSERT_EQ(Xdotool("mousemove --window " + window + " 60 139 click 1"), 0);
    ASSERT_TRUE(player_.WaitForOutput("tap click at 60,40")) << player_.output();
    output = player_.output();
    EXPECT_EQ(output.find("click at 150"), std::string::npos) << output;
    // The first "tap down" after the first click must belong to the marker click. Had button 3
    // pressed the element, a "tap down at 50,40" would come earlier and the two positions would
    // differ.
    EXPECT_EQ(output.find("tap down", output.find("tap click at 50,40")), output.find("tap down at 60,40")) << output;
    EXPECT_EQ(output.find("drag"), std::string::npos) << output;
    ASSERT_TRUE(SendCloseRequest(std::stoul(window)));
    EXPECT_EQ(player_.WaitForExit(), 0) << player_.output();
}

TEST_F(WindowFixture, ADragInTheWindowReachesTheDragTriggersCallbacks) {
    WriteGame(kGame);
    StartWindowed("--screen 320x180");
    ASSERT_TRUE(player_.WaitForOutput("ui ready")) << player_.output();
    std::string window = std::to_string(FindWindow());
    ASSERT_NE(window, "0");
    std::string moves;
    // Twelve steps take x from 205 to 260, with a pause after each so that the player can see
    // separate moves rather than one jump. Window row 99 is screen row 180 - 1 - 99 = 80.
    for (int dx = 5; dx <= 60; dx += 5) moves += "mousemove --window " + window + " " + std::to_string(200 + dx) + " 99 sleep 0.05 ";
    // From screen (200, 80) to (260, 80) inside "drag".
    ASSERT_EQ(Xdotool("mousemove --window " + window + " 200 99 mousedown 1 sleep 0.1 " + moves + "mouseup 1"), 0);
    ASSERT_TRUE(player_.WaitForOutput("drag end drag at 260,80")) << player_.output();
    std::string output = player_.output();
    // The first "drag" in each text is the target's name and the rest is the event, so "drag drag
    // at" matches neither the begin nor the end line. Begin is searched without a position, as the
    // test does not fix the point where a press turns into a drag.
    size_t down = output.find("drag down at 200,80"), begin = output.find("drag begin drag at"),
           drag = output.find("drag drag at"), last = output.find("drag drag at 260,80"), end = output.find("drag end drag at 260,80");
    ASSERT_NE(down, std::string::npos) << output;
    ASSERT_NE(begin, std::string::npos) << output;
    ASSERT_NE(drag, std::string::npos) << output;
    EXPECT_NE(last, std::string::npos) << output;
    EXPECT_LT(down, begin);
    EXPECT_LT(begin, drag);
    // The end line is known to be there from the wait above, so a missing last move, being npos,
    // fails here as well.
    EXPECT_LT(last, end);
    EXPECT_EQ(output.find("tap "), std::string::npos) << output;
    ASSERT_TRUE(SendCloseRequest(std::stoul(window)));
    EXPECT_EQ(player_.WaitForExit(), 0) << player_.output();
}
