-- Schemas kept in the process-wide slots of sproto.core (0..15), so that every VM of the
-- process uses one compiled schema: one VM saves it, the others load it.
local core = require "sproto.core"
local parser = require "sprotoparser"
local sproto = require "sproto"

local loader = {}

-- Saves a binary schema in a slot.
function loader.save(bin, index)
    core.saveproto(assert(core.newproto(bin), "invalid sproto schema"), index)
end

-- Compiles a schema text file into a slot.
function loader.register(filename, index)
    local f = assert(io.open(filename, "rb"))
    local text = f:read "*a"
    f:close()
    loader.save(parser.parse(text, "=" .. filename), index)
end

-- The schema of a slot, as a sproto object.
function loader.load(index)
    return sproto.sharenew(core.loadproto(index))
end

return loader
