/* Protobuf wire primitives: a growable byte buffer, a read cursor over bytes, varints,
 * zigzag and fixed-width values. Plain C, no Lua; every reader checks its bounds and
 * reports failure instead of reading past the end. */
#ifndef QB_PB_WIRE_H
#define QB_PB_WIRE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { PB_TVARINT = 0, PB_T64BIT = 1, PB_TBYTES = 2, PB_TGSTART = 3, PB_TGEND = 4, PB_T32BIT = 5 };

/* Field types, numbered as in descriptor.proto. */
enum {
    PB_DOUBLE = 1, PB_FLOAT, PB_INT64, PB_UINT64, PB_INT32, PB_FIXED64, PB_FIXED32, PB_BOOL,
    PB_STRING, PB_GROUP, PB_MESSAGE, PB_BYTES, PB_UINT32, PB_ENUM, PB_SFIXED32, PB_SFIXED64,
    PB_SINT32, PB_SINT64, PB_TYPECOUNT
};

typedef struct pb_Buffer {
    char* data;
    size_t len, cap;
} pb_Buffer;

typedef struct pb_Slice {
    const char* p;   /* cursor */
    const char* end;
    const char* base; /* start of the whole data: offsets in errors count from here */
} pb_Slice;

/* Grows the buffer so that n more bytes fit; returns the write position, NULL when out of memory. */
char* pb_grow(pb_Buffer* b, size_t n);
static inline char* pb_reserve(pb_Buffer* b, size_t n) {
    return b->cap - b->len >= n ? b->data + b->len : pb_grow(b, n);
}
void pb_buffer_free(pb_Buffer* b);

static inline int pb_addbytes(pb_Buffer* b, const void* p, size_t n) {
    char* w = pb_reserve(b, n);
    if (!w) return 0;
    if (n) memcpy(w, p, n);
    b->len += n;
    return 1;
}

static inline int pb_addvarint(pb_Buffer* b, uint64_t v) {
    char* w = pb_reserve(b, 10);
    size_t n = 0;
    if (!w) return 0;
    while (v >= 0x80) {
        w[n++] = (char)((v & 0x7F) | 0x80);
        v >>= 7;
    }
    w[n++] = (char)v;
    b->len += n;
    return 1;
}

static inline int pb_addfixed32(pb_Buffer* b, uint32_t v) {
    unsigned char c[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), (unsigned char)(v >> 24)};
    return pb_addbytes(b, c, 4);
}

static inline int pb_addfixed64(pb_Buffer* b, uint64_t v) {
    return pb_addfixed32(b, (uint32_t)v) && pb_addfixed32(b, (uint32_t)(v >> 32));
}

static inline size_t pb_varintsize(uint64_t v) {
    size_t n = 1;
    while (v >= 0x80) v >>= 7, ++n;
    return n;
}

/* Inserts the varint length of everything written since `start` in front of it. */
int pb_addlength(pb_Buffer* b, size_t start);

/* A length-delimited value written in place: one byte is kept for its length, which most
 * values fit, and the body moves only when the length needs more. *start is where the
 * body begins. */
static inline int pb_openlength(pb_Buffer* b, size_t* start) {
    if (!pb_reserve(b, 1)) return 0;
    *start = ++b->len;
    return 1;
}
int pb_closelength(pb_Buffer* b, size_t start);

/* Writers into reserved room; each returns the position after what it wrote. */
static inline char* pb_putvarint(char* w, uint64_t v) {
    while (v >= 0x80) {
        *w++ = (char)((v & 0x7F) | 0x80);
        v >>= 7;
    }
    *w++ = (char)v;
    return w;
}
static inline char* pb_putfixed32(char* w, uint32_t v) {
    w[0] = (char)v, w[1] = (char)(v >> 8), w[2] = (char)(v >> 16), w[3] = (char)(v >> 24);
    return w + 4;
}
static inline char* pb_putfixed64(char* w, uint64_t v) { return pb_putfixed32(pb_putfixed32(w, (uint32_t)v), (uint32_t)(v >> 32)); }

static inline uint64_t pb_zigzag32(int32_t v) { return (uint32_t)(((uint32_t)v << 1) ^ (uint32_t)(v >> 31)); }
static inline uint64_t pb_zigzag64(int64_t v) { return ((uint64_t)v << 1) ^ (uint64_t)(v >> 63); }
static inline int32_t pb_unzigzag32(uint32_t v) { return (int32_t)((v >> 1) ^ (0u - (v & 1))); }
static inline int64_t pb_unzigzag64(uint64_t v) { return (int64_t)((v >> 1) ^ (0u - (v & 1))); }

static inline pb_Slice pb_slice(const char* p, size_t n) {
    pb_Slice s = {p, p + n, p};
    return s;
}
static inline size_t pb_left(const pb_Slice* s) { return (size_t)(s->end - s->p); }

/* Each reader returns 1 and advances, or 0 and leaves the cursor where it was. */
static inline int pb_readvarint(pb_Slice* s, uint64_t* out) {
    const unsigned char* p = (const unsigned char*)s->p;
    const unsigned char* end = (const unsigned char*)s->end;
    uint64_t v = 0;
    int shift;
    for (shift = 0; shift < 70 && p < end; shift += 7) {
        unsigned char c = *p++;
        v |= (uint64_t)(c & 0x7F) << (shift < 64 ? shift : 63);
        if (!(c & 0x80)) {
            s->p = (const char*)p;
            *out = v;
            return 1;
        }
    }
    return 0;
}

static inline int pb_readfixed32(pb_Slice* s, uint32_t* out) {
    const unsigned char* p = (const unsigned char*)s->p;
    if (pb_left(s) < 4) return 0;
    *out = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    s->p += 4;
    return 1;
}

static inline int pb_readfixed64(pb_Slice* s, uint64_t* out) {
    uint32_t lo = 0, hi = 0;
    if (pb_left(s) < 8) return 0;
    pb_readfixed32(s, &lo);
    pb_readfixed32(s, &hi);
    *out = (uint64_t)hi << 32 | lo;
    return 1;
}

/* A length-delimited value: its bytes become *out. */
static inline int pb_readbytes(pb_Slice* s, pb_Slice* out) {
    pb_Slice t = *s;
    uint64_t n;
    if (!pb_readvarint(&t, &n) || n > pb_left(&t)) return 0;
    out->p = t.p;
    out->end = t.p + n;
    out->base = s->base;
    s->p = t.p + n;
    return 1;
}

/* Skips the value of a field whose key has been read; groups are skipped with their
 * nested groups, counted without recursion. Returns 0 on malformed input. */
int pb_skipvalue(pb_Slice* s, uint32_t key);

static inline uint32_t pb_float_bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}
static inline float pb_bits_float(uint32_t u) {
    float f;
    memcpy(&f, &u, 4);
    return f;
}
static inline uint64_t pb_double_bits(double d) {
    uint64_t u;
    memcpy(&u, &d, 8);
    return u;
}
static inline double pb_bits_double(uint64_t u) {
    double d;
    memcpy(&d, &u, 8);
    return d;
}

/* The wire type a field type travels in. */
static inline int pb_wiretype(int type) {
    switch (type) {
        case PB_DOUBLE: case PB_FIXED64: case PB_SFIXED64: return PB_T64BIT;
        case PB_FLOAT: case PB_FIXED32: case PB_SFIXED32: return PB_T32BIT;
        case PB_STRING: case PB_BYTES: case PB_MESSAGE: return PB_TBYTES;
        case PB_GROUP: return PB_TGSTART;
        default: return PB_TVARINT;
    }
}
/* "int32", "message", ...; NULL for an unknown number. */
const char* pb_typename(int type);
/* The number of a type name, 0 when unknown. */
int pb_typebyname(const char* name, size_t len);
const char* pb_wirename(int wiretype);

#ifdef __cplusplus
}
#endif
#endif
