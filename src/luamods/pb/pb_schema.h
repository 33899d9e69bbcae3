/* The message and enum types loaded from FileDescriptorSets. Plain C, no Lua.
 * A type, once named, lives as long as the schema: fields of other types may point at it
 * before it is defined, and deleting it only empties it, so no pointer ever dangles. */
#ifndef QB_PB_SCHEMA_H
#define QB_PB_SCHEMA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct pb_HashEntry {
    const char* key;
    size_t len;
    uint32_t hash;
    void* value;
} pb_HashEntry;

/* Text keys (owned by the values) to pointers, open addressing. */
typedef struct pb_Hash {
    pb_HashEntry* entries;
    size_t size, count; /* size is 0 or a power of two */
} pb_Hash;

void* pb_hash_get(const pb_Hash* h, const char* key, size_t len);
int pb_hash_set(pb_Hash* h, const char* key, size_t len, void* value);
void pb_hash_free(pb_Hash* h);

typedef struct pb_Type pb_Type;

typedef struct pb_Field {
    char* name;
    size_t namelen;
    pb_Type* owner;
    pb_Type* sub;       /* the message or enum type; NULL for scalars */
    char* default_text; /* [default=...] as written in the descriptor; NULL when none */
    int32_t number;
    int type;           /* PB_DOUBLE ... PB_SINT64 */
    int oneof;          /* index into owner->oneofs, -1 when none */
    int index;          /* position in owner->fields */
    unsigned repeated : 1;
    unsigned packed : 1;
    unsigned synthetic_oneof : 1; /* a proto3 `optional` field */
    unsigned extension : 1;       /* declared by an `extend`: it outlives a redefinition of its owner */
} pb_Field;

typedef struct pb_EnumValue {
    char* name;
    size_t namelen;
    int32_t number;
} pb_EnumValue;

struct pb_Type {
    char* name; /* ".pkg.Msg" */
    size_t namelen;
    const char* basename;
    unsigned defined : 1;
    unsigned is_enum : 1;
    unsigned is_map : 1;
    unsigned is_proto3 : 1;
    /* messages */
    pb_Field** fields; /* declaration order */
    pb_Field** sorted; /* by number */
    size_t nfields;
    pb_Field** bynumber; /* direct index 0..maxdirect when the numbers are dense */
    int32_t maxdirect;
    pb_Hash fieldnames;
    /* The identities (lua_topointer) of the field names' Lua strings, which the state keeps
     * alive: Lua strings are interned, so a key of equal content is that very string and
     * finds its field by identity alone. */
    const void** namesbyaddress; /* open addressing, `namesmask` + 1 slots, NULL when not made */
    pb_Field** fieldsbyaddress;
    size_t namesmask;
    char** oneofs;
    size_t noneofs;
    /* enums */
    pb_EnumValue* values; /* declaration order */
    pb_EnumValue** valuesbynumber;
    size_t nvalues;
    pb_Hash valuenames;
};

typedef struct pb_Schema {
    pb_Hash types;
    pb_Type** list; /* creation order */
    size_t ntypes;
} pb_Schema;

void pb_schema_init(pb_Schema* s);
void pb_schema_free(pb_Schema* s);
/* Empties every type (they stay named, so references stay valid). */
void pb_schema_clear(pb_Schema* s);

/* Loads a FileDescriptorSet. Checks it whole before changing anything: on failure returns 0
 * and nothing changes. *stop is the offset where reading stopped. Returns -1 when out of memory. */
int pb_schema_load(pb_Schema* s, const char* data, size_t len, size_t* stop);

/* A defined type by name (a leading dot is optional); NULL when unknown. */
pb_Type* pb_schema_find(const pb_Schema* s, const char* name, size_t len);

const pb_Field* pb_type_field(const pb_Type* t, const char* name, size_t len);
/* The binary search by number, for numbers past the direct index. */
const pb_Field* pb_type_searchnumber(const pb_Type* t, int32_t number);
static inline const pb_Field* pb_type_fieldbynumber(const pb_Type* t, int32_t number) {
    return number >= 0 && number <= t->maxdirect ? t->bynumber[number] : pb_type_searchnumber(t, number);
}
const pb_EnumValue* pb_enum_byname(const pb_Type* t, const char* name, size_t len);
const pb_EnumValue* pb_enum_bynumber(const pb_Type* t, int32_t number);

/* The address index of the field names (addresses[i], not NULL, for fields[i]); 0 when out of memory. */
int pb_type_setaddresses(pb_Type* t, const void* const* addresses);
/* Drops the address indexes of every type (their strings are about to be released). */
void pb_schema_forgetaddresses(pb_Schema* s);

static inline const pb_Field* pb_type_fieldbyaddress(const pb_Type* t, const void* p) {
    size_t i = ((uintptr_t)p >> 4) & t->namesmask;
    for (;; i = (i + 1) & t->namesmask) {
        if (t->namesbyaddress[i] == p) return t->fieldsbyaddress[i];
        if (!t->namesbyaddress[i]) return NULL;
    }
}

/* Empties a type, or removes one of its fields; 0 when there was nothing to remove. */
void pb_type_clear(pb_Type* t);
int pb_type_removefield(pb_Type* t, const pb_Field* f);

#ifdef __cplusplus
}
#endif
#endif
