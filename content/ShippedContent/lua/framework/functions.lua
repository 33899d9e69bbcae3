-- Helpers shared by the game scripts.

-- "a, b, c" from the values of a list.
function joinList(list, sep)
    local parts = {}
    for i, v in ipairs(list) do parts[i] = tostring(v) end
    return table.concat(parts, sep or ", ")
end

-- A one-line text form of a table, keys sorted (for printing).
function dumpTable(t)
    if type(t) ~= "table" then return tostring(t) end
    local keys = {}
    for k in pairs(t) do keys[#keys + 1] = k end
    table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
    local parts = {}
    for i, k in ipairs(keys) do parts[i] = tostring(k) .. "=" .. tostring(t[k]) end
    return "{" .. table.concat(parts, ", ") .. "}"
end

-- host:port from "host:port", or nil.
function splitAddress(text)
    if not text or text == "" then return nil end
    local host, port = text:match("^%[?([^%]]+)%]?:(%d+)$")
    if not host then return nil end
    return host, tonumber(port)
end
