-- Bad input to the rendering classes is refused with its reason, never taken as success:
-- render texture depths, images larger than a texture may be, files that are no image.
-- file: pictures/junk.png <<< this is no picture
local T = require "testkit"
local E = VellumEngine

function Start()
    local limit = E.SystemInfo.maxTextureSize
    for _, depth in ipairs({ 0, 16, 24 }) do
        T.eq(E.RenderTexture.New(16, 16, depth).depth, depth, "depth " .. depth)
    end
    T.raises(function() E.RenderTexture.New(16, 16, 999) end, "RenderTexture: invalid depth 999 (0, 16 or 24 bits)")
    T.raises(function() E.RenderTexture.New(16, 16, 32) end, "RenderTexture: invalid depth 32 (0, 16 or 24 bits)")
    T.raises(function() E.RenderTexture.GetTemporary(16, 16, 8) end, "RenderTexture.GetTemporary: invalid depth 8")

    -- A PNG header that says 20000 x 10000: refused as Texture2D.New refuses that size.
    local function be32(v) return string.char(math.floor(v / 16777216) % 256, math.floor(v / 65536) % 256, math.floor(v / 256) % 256, v % 256) end
    local png = "\137PNG\r\n\26\n" .. be32(13) .. "IHDR" .. be32(20000) .. be32(10000) .. "\8\6\0\0\0" .. be32(0)
        .. be32(4) .. "IDAT\120\156\3\0" .. be32(0)
    local sizeError = "Texture2D: invalid size 20000 x 10000 (1 to " .. limit .. " pixels a side)"
    T.raises(function() E.Texture2D.New(20000, 10000) end, sizeError)
    local tex = E.Texture2D.New(2, 2)
    T.raises(function() tex:LoadImage(png) end, sizeError)
    T.eq(tex.width, 2, "the texture is as it was")
    T.eq(tex:LoadImage("no image"), false, "no image: false")

    coroutine.start(function()
        local url = Quillbase.Util.DataPath .. "pictures/junk.png"
        local load = E.UrlLoad.New(url)
        coroutine.www(load)
        T.eq(load.error, "", "the file itself loaded")
        local texture = load.texture
        T.eq(texture.width, 8, "the placeholder")
        T.ok(load.error:find(url .. " is not an image: ", 1, true), "the load says what is wrong: " .. load.error)
        T.done()
    end)
end
