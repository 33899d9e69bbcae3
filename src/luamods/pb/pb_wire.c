/*
 * Grows byte buffers, puts length prefixes before written bodies, steps over values the caller has
 * no use for, and maps type numbers to names and back. A writer reserves room, writes, then
 * advances len; a reservation may move the data, so positions are kept as offsets such as start.
 * Failure comes back as 0 or NULL.
 */
#include "pb_wire.h"

#include <stdlib.h>

char* pb_grow(pb_Buffer* b, size_t n) {
    {
        /* Capacity starts at 64 and grows by half: with len 60 and n 50 it goes 64, 96, 144. When
           realloc fails, the old block and its contents stay with the buffer. */
        size_t cap = b->cap ? b->cap : 64;
        char* data;
        if (n > ((size_t)-1 >> 2) - b->len) return NULL;
        while (cap - b->len < n) cap += cap >> 1;
        data = (char*)realloc(b->data, cap);
        if (!data) return NULL;
        b->data = data;
        b->cap = cap;
    }
    return b->data + b->len;
}

void pb_buffer_free(pb_Buffer* b) {
    free(b->data);
    b->data = NULL;
    b->len = b->cap = 0;
}

int pb_addlength(pb_Buffer* b, size_t start) {
    size_t body = b->len - start, n = pb_varintsize(body), i;
    uint64_t v = body;
    if (!pb_reserve(b, n)) return 0;
    memmove(b->data + start + n, b->data + start, body);
    /* Low seven bits go first: a body of 300 bytes gets AC 02. */
    for (i = 0; i < n; ++i, v >>= 7) b->data[start + i] = (char)((v & 0x7F) | (i + 1 < n ? 0x80 : 0));
    b->len += n;
    return 1;
}

int pb_closelength(pb_Buffer* b, size_t start) {
    size_t body = b->len - start, n = pb_varintsize(body);
    if (n > 1) {
        if (!pb_reserve(b, n - 1)) return 0;
        memmove(b->data + start + n - 1, b->data + start, body);
        b->len += n - 1;
    }
    pb_putvarint(b->data + start - 1, body);
    return 1;
}

int pb_skipvalue(pb_Slice* s, uint32_t key) {
    /* Works on a copy, so a malformed value leaves the caller's cursor unmoved. */
    pb_Slice t = *s, bytes;
    uint64_t v;
    uint32_t u;
    size_t depth = 0;
    for (;;) {
        switch (key & 7) {
            case PB_TVARINT: if (!pb_readvarint(&t, &v)) return 0; break;
            case PB_T64BIT: if (!pb_readfixed64(&t, &v)) return 0; break;
            case PB_T32BIT: if (!pb_readfixed32(&t, &u)) return 0; break;
            case PB_TBYTES: if (!pb_readbytes(&t, &bytes)) return 0; break;
            case PB_TGSTART: ++depth; break;
            case PB_TGEND: if (depth == 0) return 0; --depth; break;
            default: return 0;
        }
        if (depth == 0) break;
        if (!pb_readvarint(&t, &v) || v > 0xFFFFFFFFu) return 0;
        key = (uint32_t)v;
    }
    s->p = t.p;
    return 1;
}

static const char* const type_names[PB_TYPECOUNT] = {
    NULL, "double", "float", "int64", "uint64", "int32", "fixed64", "fixed32", "bool", "string",
    "group", "message", "bytes", "uint32", "enum", "sfixed32", "sfixed64", "sint32", "sint64"};

const char* pb_typename(int type) { return type > 0 && type < PB_TYPECOUNT ? type_names[type] : NULL; }

int pb_typebyname(const char* name, size_t len) {
    int i;
    /* Starts at 1 because entry 0 is NULL, which strlen must not see. */
    for (i = 1; i < PB_TYPECOUNT; ++i)
        if (strlen(type_names[i]) == len && memcmp(type_names[i], name, len) == 0) return i;
    return 0;
}

const char* pb_wirename(int wiretype) {
    static const char* const names[8] = {"varint", "64bit", "bytes", "gstart", "gend", "32bit", "wiretype6", "wiretype7"};
    return names[wiretype & 7];
}
