-- A small class helper for the game scripts: class(name, base) makes a table whose New
-- builds instances; methods look up the base chain.

function class(name, base)
    local cls = { __name = name, super = base }
    cls.__index = cls
    if base then setmetatable(cls, { __index = base }) end
    function cls.New(...)
        local obj = setmetatable({}, cls)
        if obj.ctor then obj:ctor(...) end
        return obj
    end
    return cls
end
