-- Compiles a sproto schema text into the binary schema that sproto.core.newproto reads.
--
--   .Person {                      a type; nested types are named Person.Phone
--       name 0 : string            builtin types: integer, integer(n), boolean, string,
--       phones 1 : *Phone(type)    binary, double; * makes an array, (key) indexes a struct
--       .Phone { number 0 : string  type 1 : integer }   array by a field, () makes a map
--   }
--   login 1 { request { user 0 : string }  response Person }   a protocol with its tag
--
-- parse(text[, name]) returns the binary schema or raises "name:line: message".
local M = {}

local BUILTIN = { integer = 0, boolean = 1, string = 2, binary = 2, double = 3 }

local function lexer(text, chunk)
    local pos, line = 1, 1
    local self = {}
    local peeked
    local function scan()
        while true do
            local ws = text:match("^[ \t\r]+", pos)
            if ws then pos = pos + #ws end
            local c = text:sub(pos, pos)
            if c == "\n" then
                line, pos = line + 1, pos + 1
            elseif c == "#" then
                local e = text:find("\n", pos, true)
                pos = e or #text + 1
            else
                break
            end
        end
        if pos > #text then return { kind = "eof", line = line } end
        local word = text:match("^[%a_][%w_%.]*", pos)
        if word then
            pos = pos + #word
            return { kind = "name", value = word, line = line }
        end
        local num = text:match("^%d+", pos)
        if num then
            pos = pos + #num
            return { kind = "number", value = tonumber(num), line = line }
        end
        local c = text:sub(pos, pos)
        if c:match("[%.{}:%*%(%)]") then
            pos = pos + 1
            return { kind = c, value = c, line = line }
        end
        error(string.format("%s:%d: unexpected character '%s'", chunk, line, c), 0)
    end
    function self.peek()
        peeked = peeked or scan()
        return peeked
    end
    function self.next()
        local t = self.peek()
        peeked = nil
        return t
    end
    function self.fail(t, message)
        error(string.format("%s:%d: %s", chunk, t.line, message), 0)
    end
    function self.expect(kind, what)
        local t = self.next()
        if t.kind ~= kind then
            self.fail(t, string.format("%s expected near '%s'", what or ("'" .. kind .. "'"), tostring(t.value or t.kind)))
        end
        return t
    end
    return self
end

-- Reads fields and nested types up to the closing brace into a new type named fullname.
local function parse_type(lex, fullname, types, at)
    if types[fullname] then lex.fail(at, "redefined type " .. fullname) end
    local t = { name = fullname, fields = {}, line = at.line }
    types[fullname] = t
    local names, tags = {}, {}
    lex.expect("{")
    while true do
        local tok = lex.next()
        if tok.kind == "}" then break end
        if tok.kind == "." then
            local name = lex.expect("name", "type name")
            if name.value:find(".", 1, true) then lex.fail(name, "invalid type name " .. name.value) end
            parse_type(lex, fullname .. "." .. name.value, types, name)
        elseif tok.kind == "name" then
            local f = { name = tok.value, line = tok.line, scope = fullname }
            f.tag = lex.expect("number", "field tag").value
            lex.expect(":")
            if lex.peek().kind == "*" then
                lex.next()
                f.array = true
            end
            f.typename = lex.expect("name", "field type").value
            if lex.peek().kind == "(" then
                lex.next()
                local arg = lex.next()
                if arg.kind == ")" then
                    f.map = true
                else
                    if f.typename == "integer" and arg.kind == "number" then
                        f.decimal = arg.value
                    elseif arg.kind == "name" then
                        f.keyname = arg.value
                    else
                        lex.fail(arg, "invalid field option near '" .. tostring(arg.value) .. "'")
                    end
                    lex.expect(")")
                end
            end
            if names[f.name] then lex.fail(tok, "redefined field " .. f.name .. " in " .. fullname) end
            if tags[f.tag] then lex.fail(tok, "redefined tag " .. f.tag .. " in " .. fullname) end
            names[f.name], tags[f.tag] = true, true
            t.fields[#t.fields + 1] = f
        else
            lex.fail(tok, "field or type expected in " .. fullname .. " near '" .. tostring(tok.value or tok.kind) .. "'")
        end
    end
    return t
end

local function parse_protocol(lex, name, types, protocols)
    local p = { name = name.value, line = name.line }
    p.tag = lex.expect("number", "protocol tag").value
    lex.expect("{")
    while true do
        local tok = lex.next()
        if tok.kind == "}" then break end
        if tok.kind ~= "name" or (tok.value ~= "request" and tok.value ~= "response") then
            lex.fail(tok, "request or response expected in protocol " .. p.name)
        end
        if p[tok.value] ~= nil or (tok.value == "response" and p.confirm) then
            lex.fail(tok, "redefined " .. tok.value .. " in protocol " .. p.name)
        end
        local nxt = lex.peek()
        if nxt.kind == "{" then
            parse_type(lex, p.name .. "." .. tok.value, types, tok)
            p[tok.value] = p.name .. "." .. tok.value
        else
            local ref = lex.expect("name", "type name")
            if ref.value == "nil" and tok.value == "response" then
                p.confirm = true
            else
                p[tok.value] = ref.value
                p[tok.value .. "_line"] = ref.line
            end
        end
    end
    protocols[#protocols + 1] = p
end

-- Finds a type referred to from inside scope: innermost scope first.
local function resolve(types, scope, name)
    while scope do
        local full = scope .. "." .. name
        if types[full] then return full end
        scope = scope:match("^(.*)%.[^%.]+$")
    end
    if types[name] then return name end
end

-- A minimal writer of the schema's own structs: values are integers, booleans, strings
-- or arrays of already encoded structs; fields come as {tag, value} in ascending tags.
local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
local function u32(n) return string.char(n % 256, math.floor(n / 256) % 256, math.floor(n / 65536) % 256, math.floor(n / 16777216) % 256) end

local function encode_struct(fields)
    local words, data, last = {}, {}, -1
    for _, f in ipairs(fields) do
        local tag, v = f[1], f[2]
        if v ~= nil then
            if tag - last > 1 then words[#words + 1] = u16(2 * (tag - last - 1) - 1) end
            last = tag
            local kind = type(v)
            if kind == "boolean" then
                words[#words + 1] = u16(v and 4 or 2)
            elseif kind == "number" and v >= 0 and v < 0x7fff then
                words[#words + 1] = u16((v + 1) * 2)
            elseif kind == "number" then
                words[#words + 1] = u16(0)
                data[#data + 1] = u32(4) .. u32(v % 4294967296)
            elseif kind == "string" then
                words[#words + 1] = u16(0)
                data[#data + 1] = u32(#v) .. v
            else
                local parts = {}
                for i, e in ipairs(v) do parts[i] = u32(#e) .. e end
                local body = table.concat(parts)
                words[#words + 1] = u16(0)
                data[#data + 1] = u32(#body) .. body
            end
        end
    end
    return u16(#words) .. table.concat(words) .. table.concat(data)
end

function M.parse(text, chunk)
    assert(type(text) == "string", "schema text expected")
    chunk = chunk or "=text"
    local lex = lexer(text, chunk)
    local types, protocols = {}, {}
    while true do
        local tok = lex.next()
        if tok.kind == "eof" then break end
        if tok.kind == "." then
            local name = lex.expect("name", "type name")
            if name.value:find(".", 1, true) then lex.fail(name, "invalid type name " .. name.value) end
            parse_type(lex, name.value, types, name)
        elseif tok.kind == "name" then
            parse_protocol(lex, tok, types, protocols)
        else
            lex.fail(tok, "type or protocol expected near '" .. tostring(tok.value or tok.kind) .. "'")
        end
    end

    local names = {}
    for name in pairs(types) do names[#names + 1] = name end
    table.sort(names)
    local index = {}
    for i, name in ipairs(names) do index[name] = i - 1 end

    local encoded_types = {}
    for i, name in ipairs(names) do
        local t = types[name]
        table.sort(t.fields, function(a, b) return a.tag < b.tag end)
        local encoded_fields = {}
        for j, f in ipairs(t.fields) do
            local buildin, typ, key = BUILTIN[f.typename], nil, nil
            local function fail(message) error(string.format("%s:%d: %s", chunk, f.line, message), 0) end
            if buildin then
                if f.typename == "binary" then typ = 1 end
                if f.decimal then typ = f.decimal end
                if f.keyname or f.map then fail("a key needs an array of structs: " .. name .. "." .. f.name) end
            else
                local full = resolve(types, f.scope, f.typename)
                if not full then fail("undefined type " .. f.typename .. " in " .. name .. "." .. f.name) end
                typ = index[full]
                local element = types[full]
                if f.keyname or f.map then
                    if not f.array then fail("a key needs an array: " .. name .. "." .. f.name) end
                end
                if f.keyname then
                    for _, ef in ipairs(element.fields) do
                        if ef.name == f.keyname then key = ef end
                    end
                    if not key or key.array or not BUILTIN[key.typename] or key.typename == "double" then
                        fail("invalid key " .. f.keyname .. " in " .. name .. "." .. f.name)
                    end
                    key = key.tag
                elseif f.map and #element.fields < 2 then
                    fail("a map needs a type of two fields: " .. name .. "." .. f.name)
                end
            end
            encoded_fields[j] = encode_struct {
                { 0, f.name }, { 1, buildin }, { 2, typ }, { 3, f.tag },
                { 4, f.array or nil }, { 5, key }, { 6, f.map or nil },
            }
        end
        encoded_types[i] = encode_struct { { 0, name }, { 1, #encoded_fields > 0 and encoded_fields or nil } }
    end

    table.sort(protocols, function(a, b) return a.tag < b.tag end)
    local encoded_protocols, seen_names, seen_tags = {}, {}, {}
    for i, p in ipairs(protocols) do
        local function fail(message) error(string.format("%s:%d: %s", chunk, p.line, message), 0) end
        if seen_names[p.name] then fail("redefined protocol " .. p.name) end
        if seen_tags[p.tag] then fail("redefined protocol tag " .. p.tag) end
        seen_names[p.name], seen_tags[p.tag] = true, true
        local function type_index(ref)
            if ref == nil then return nil end
            if not types[ref] then fail("undefined type " .. ref .. " in protocol " .. p.name) end
            return index[ref]
        end
        encoded_protocols[i] = encode_struct {
            { 0, p.name }, { 1, p.tag }, { 2, type_index(p.request) }, { 3, type_index(p.response) },
            { 4, p.confirm or nil },
        }
    end
    return encode_struct {
        { 0, #encoded_types > 0 and encoded_types or nil },
        { 1, #encoded_protocols > 0 and encoded_protocols or nil },
    }
end

return M
