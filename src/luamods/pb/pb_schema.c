#include "pb_schema.h"

#include <stdlib.h>
#include <string.h>

#include "pb_wire.h"

/* ---- text-keyed hash ---- */

static uint32_t hash_text(uint32_t h, const char* p, size_t n) {
    while (n--) h = (h ^ (unsigned char)*p++) * 16777619u;
    return h;
}
#define HASH_SEED 2166136261u

static pb_HashEntry* hash_slot(const pb_Hash* h, uint32_t hash, const char* key, size_t len, int dotted) {
    size_t mask = h->size - 1, i = hash & mask;
    for (;; i = (i + 1) & mask) {
        pb_HashEntry* e = &h->entries[i];
        if (!e->key) return e;
        if (e->hash == hash) {
            if (dotted ? (e->len == len + 1 && e->key[0] == '.' && memcmp(e->key + 1, key, len) == 0)
                       : (e->len == len && memcmp(e->key, key, len) == 0))
                return e;
        }
    }
}

void* pb_hash_get(const pb_Hash* h, const char* key, size_t len) {
    if (!h->size) return NULL;
    return hash_slot(h, hash_text(HASH_SEED, key, len), key, len, 0)->value;
}

int pb_hash_set(pb_Hash* h, const char* key, size_t len, void* value) {
    uint32_t hash = hash_text(HASH_SEED, key, len);
    pb_HashEntry* e;
    if ((h->count + 1) * 4 > h->size * 3) {
        size_t size = h->size ? h->size * 2 : 8, i;
        pb_Hash grown = {(pb_HashEntry*)calloc(size, sizeof(pb_HashEntry)), size, h->count};
        if (!grown.entries) return 0;
        for (i = 0; i < h->size; ++i) {
            pb_HashEntry* old = &h->entries[i];
            if (old->key) *hash_slot(&grown, old->hash, old->key, old->len, 0) = *old;
        }
        free(h->entries);
        *h = grown;
    }
    e = hash_slot(h, hash, key, len, 0);
    if (!e->key) {
        e->key = key;
        e->len = len;
        e->hash = hash;
        ++h->count;
    }
    e->value = value;
    return 1;
}

void pb_hash_free(pb_Hash* h) {
    free(h->entries);
    h->entries = NULL;
    h->size = h->count = 0;
}

/* ---- types ---- */

static char* dup_text(const char* p, size_t n) {
    char* s = (char*)malloc(n + 1);
    if (s) {
        memcpy(s, p, n);
        s[n] = '\0';
    }
    return s;
}

static void free_field(pb_Field* f) {
    if (!f) return;
    free(f->name);
    free(f->default_text);
    free(f);
}

static void forget_addresses(pb_Type* t) {
    free(t->namesbyaddress);
    free(t->fieldsbyaddress);
    t->namesbyaddress = NULL;
    t->fieldsbyaddress = NULL;
    t->namesmask = 0;
}

void pb_schema_forgetaddresses(pb_Schema* s) {
    size_t i;
    for (i = 0; i < s->ntypes; ++i) forget_addresses(s->list[i]);
}

int pb_type_setaddresses(pb_Type* t, const void* const* addresses) {
    size_t size = 4, i;
    forget_addresses(t);
    while (size < t->nfields * 2) size *= 2;
    t->namesbyaddress = (const void**)calloc(size, sizeof(void*));
    t->fieldsbyaddress = (pb_Field**)calloc(size, sizeof(pb_Field*));
    if (!t->namesbyaddress || !t->fieldsbyaddress) return forget_addresses(t), 0;
    t->namesmask = size - 1;
    for (i = 0; i < t->nfields; ++i) {
        size_t k = ((uintptr_t)addresses[i] >> 4) & t->namesmask;
        while (t->namesbyaddress[k]) k = (k + 1) & t->namesmask;
        t->namesbyaddress[k] = addresses[i];
        t->fieldsbyaddress[k] = t->fields[i];
    }
    return 1;
}

void pb_type_clear(pb_Type* t) {
    size_t i;
    forget_addresses(t);
    for (i = 0; i < t->nfields; ++i) free_field(t->fields[i]);
    free(t->fields);
    free(t->sorted);
    free(t->bynumber);
    pb_hash_free(&t->fieldnames);
    for (i = 0; i < t->noneofs; ++i) free(t->oneofs[i]);
    free(t->oneofs);
    for (i = 0; i < t->nvalues; ++i) free(t->values[i].name);
    free(t->values);
    free(t->valuesbynumber);
    pb_hash_free(&t->valuenames);
    t->fields = t->sorted = t->bynumber = NULL;
    t->nfields = t->noneofs = t->nvalues = 0;
    t->maxdirect = -1;
    t->oneofs = NULL;
    t->values = NULL;
    t->valuesbynumber = NULL;
    t->defined = t->is_enum = t->is_map = t->is_proto3 = 0;
}

/* Empties a type that is being defined (again), keeping the extensions other files gave it. */
static int type_redefine(pb_Type* t) {
    size_t i, n = 0;
    pb_Field** kept = NULL;
    for (i = 0; i < t->nfields; ++i) n += t->fields[i]->extension;
    if (n && !(kept = (pb_Field**)malloc(n * sizeof *kept))) return 0;
    for (i = 0, n = 0; i < t->nfields; ++i) {
        if (t->fields[i]->extension) {
            kept[n++] = t->fields[i];
            t->fields[i] = NULL;
        }
    }
    pb_type_clear(t);
    t->fields = kept;
    t->nfields = n;
    return 1;
}

void pb_schema_init(pb_Schema* s) { memset(s, 0, sizeof *s); }

void pb_schema_clear(pb_Schema* s) {
    size_t i;
    for (i = 0; i < s->ntypes; ++i) pb_type_clear(s->list[i]);
}

void pb_schema_free(pb_Schema* s) {
    size_t i;
    for (i = 0; i < s->ntypes; ++i) {
        pb_type_clear(s->list[i]);
        free(s->list[i]->name);
        free(s->list[i]);
    }
    free(s->list);
    pb_hash_free(&s->types);
    pb_schema_init(s);
}

pb_Type* pb_schema_find(const pb_Schema* s, const char* name, size_t len) {
    pb_Type* t;
    if (!s->types.size) return NULL;
    if (len && name[0] == '.')
        t = (pb_Type*)hash_slot(&s->types, hash_text(HASH_SEED, name, len), name, len, 0)->value;
    else
        t = (pb_Type*)hash_slot(&s->types, hash_text(hash_text(HASH_SEED, ".", 1), name, len), name, len, 1)->value;
    return t && t->defined ? t : NULL;
}

/* The type of that full name (with its dot), made empty and undefined when new. */
static pb_Type* schema_type(pb_Schema* s, const char* name, size_t len) {
    pb_Type* t = (pb_Type*)pb_hash_get(&s->types, name, len);
    pb_Type** list;
    if (t) return t;
    t = (pb_Type*)calloc(1, sizeof *t);
    list = (pb_Type**)realloc(s->list, (s->ntypes + 1) * sizeof *list);
    if (!t || !list || !(t->name = dup_text(name, len))) {
        free(t);
        if (list) s->list = list;
        return NULL;
    }
    s->list = list;
    t->namelen = len;
    t->basename = strrchr(t->name, '.') + 1;
    t->maxdirect = -1;
    if (!pb_hash_set(&s->types, t->name, len, t)) {
        free(t->name);
        free(t);
        return NULL;
    }
    s->list[s->ntypes++] = t;
    return t;
}

const pb_Field* pb_type_field(const pb_Type* t, const char* name, size_t len) {
    return (const pb_Field*)pb_hash_get(&t->fieldnames, name, len);
}

const pb_Field* pb_type_searchnumber(const pb_Type* t, int32_t number) {
    size_t lo = 0, hi = t->nfields;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (t->sorted[mid]->number == number) return t->sorted[mid];
        if (t->sorted[mid]->number < number) lo = mid + 1;
        else hi = mid;
    }
    return NULL;
}

const pb_EnumValue* pb_enum_byname(const pb_Type* t, const char* name, size_t len) {
    return (const pb_EnumValue*)pb_hash_get(&t->valuenames, name, len);
}

const pb_EnumValue* pb_enum_bynumber(const pb_Type* t, int32_t number) {
    size_t lo = 0, hi = t->nvalues;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int32_t n = t->valuesbynumber[mid]->number;
        if (n == number) { /* of aliases, the name declared last */
            while (mid + 1 < t->nvalues && t->valuesbynumber[mid + 1]->number == number) ++mid;
            return t->valuesbynumber[mid];
        }
        if (n < number) lo = mid + 1;
        else hi = mid;
    }
    return NULL;
}

static int by_number(const void* a, const void* b) {
    int32_t x = (*(pb_Field* const*)a)->number, y = (*(pb_Field* const*)b)->number;
    return x < y ? -1 : x > y;
}

static int value_by_number(const void* a, const void* b) {
    const pb_EnumValue *x = *(pb_EnumValue* const*)a, *y = *(pb_EnumValue* const*)b;
    if (x->number != y->number) return x->number < y->number ? -1 : 1;
    return x < y ? -1 : x > y; /* equal numbers (aliases) in declaration order */
}

/* Rebuilds the lookup tables of a type after its fields or values changed. */
static int type_index(pb_Type* t) {
    size_t i;
    forget_addresses(t);
    for (i = 0; i < t->nfields; ++i) t->fields[i]->index = (int)i;
    free(t->sorted);
    free(t->bynumber);
    free(t->valuesbynumber);
    pb_hash_free(&t->fieldnames);
    pb_hash_free(&t->valuenames);
    t->sorted = t->bynumber = NULL;
    t->valuesbynumber = NULL;
    t->maxdirect = -1;
    if (t->nfields) {
        int32_t max;
        if (!(t->sorted = (pb_Field**)malloc(t->nfields * sizeof(pb_Field*)))) return 0;
        memcpy(t->sorted, t->fields, t->nfields * sizeof(pb_Field*));
        qsort(t->sorted, t->nfields, sizeof(pb_Field*), by_number);
        max = t->sorted[t->nfields - 1]->number;
        if (max <= (int32_t)(t->nfields * 2 + 16)) {
            if (!(t->bynumber = (pb_Field**)calloc((size_t)max + 1, sizeof(pb_Field*)))) return 0;
            for (i = 0; i < t->nfields; ++i) t->bynumber[t->sorted[i]->number] = t->sorted[i];
            t->maxdirect = max;
        }
        for (i = 0; i < t->nfields; ++i)
            if (!pb_hash_set(&t->fieldnames, t->fields[i]->name, t->fields[i]->namelen, t->fields[i])) return 0;
    }
    if (t->nvalues) {
        if (!(t->valuesbynumber = (pb_EnumValue**)malloc(t->nvalues * sizeof(pb_EnumValue*)))) return 0;
        for (i = 0; i < t->nvalues; ++i) t->valuesbynumber[i] = &t->values[i];
        qsort(t->valuesbynumber, t->nvalues, sizeof(pb_EnumValue*), value_by_number);
        for (i = t->nvalues; i-- > 0;) /* the first declared of two equal names wins */
            if (!pb_hash_set(&t->valuenames, t->values[i].name, t->values[i].namelen, &t->values[i])) return 0;
    }
    return 1;
}

int pb_type_removefield(pb_Type* t, const pb_Field* f) {
    size_t i;
    for (i = 0; i < t->nfields; ++i) {
        if (t->fields[i] != f) continue;
        free_field(t->fields[i]);
        memmove(&t->fields[i], &t->fields[i + 1], (t->nfields - i - 1) * sizeof(pb_Field*));
        --t->nfields;
        type_index(t);
        return 1;
    }
    return 0;
}

/* ---- FileDescriptorSet reader ---- */

typedef struct Loader {
    pb_Schema* s;
    int apply;       /* 0: only check the bytes */
    const char* at;  /* where reading failed */
    int nomem;
    pb_Type** touched; /* types to index at the end */
    size_t ntouched;
} Loader;

/* Next key of a message: 1 and the key, 0 at the end, -1 on bad bytes. */
static int next_key(Loader* l, pb_Slice* s, uint32_t* key) {
    uint64_t v;
    if (s->p >= s->end) return 0;
    if (!pb_readvarint(s, &v) || v > 0xFFFFFFFFu || (v >> 3) == 0) {
        l->at = s->p;
        return -1;
    }
    *key = (uint32_t)v;
    return 1;
}

static int read_bytes(Loader* l, pb_Slice* s, uint32_t key, pb_Slice* out) {
    if ((key & 7) != PB_TBYTES || !pb_readbytes(s, out)) return l->at = s->p, 0;
    return 1;
}
static int read_varint(Loader* l, pb_Slice* s, uint32_t key, uint64_t* out) {
    if ((key & 7) != PB_TVARINT || !pb_readvarint(s, out)) return l->at = s->p, 0;
    return 1;
}
static int skip(Loader* l, pb_Slice* s, uint32_t key) {
    if (!pb_skipvalue(s, key)) return l->at = s->p, 0;
    return 1;
}

static int touch(Loader* l, pb_Type* t) {
    size_t i;
    pb_Type** list;
    for (i = 0; i < l->ntouched; ++i)
        if (l->touched[i] == t) return 1;
    if (!(list = (pb_Type**)realloc(l->touched, (l->ntouched + 1) * sizeof *list))) return 0;
    l->touched = list;
    l->touched[l->ntouched++] = t;
    return 1;
}

/* prefix + "." + name, in a fresh allocation. */
static char* join_name(const char* prefix, size_t plen, pb_Slice name, size_t* len) {
    size_t n = (size_t)(name.end - name.p);
    char* s = (char*)malloc(plen + n + 2);
    if (!s) return NULL;
    memcpy(s, prefix, plen);
    s[plen] = '.';
    memcpy(s + plen + 1, name.p, n);
    *len = plen + 1 + n;
    s[*len] = '\0';
    return s;
}

/* A type name from a descriptor: ".pkg.T" as it stands, a dot added when missing. */
static pb_Type* named_type(Loader* l, pb_Slice name) {
    size_t n = (size_t)(name.end - name.p), len;
    pb_Type* t;
    char* full;
    if (n && name.p[0] == '.') {
        t = schema_type(l->s, name.p, n);
    } else {
        if (!(full = join_name("", 0, name, &len))) return NULL;
        t = schema_type(l->s, full, len);
        free(full);
    }
    return t;
}

typedef struct FieldDesc {
    pb_Slice name, extendee, type_name, default_value;
    int has_name, has_extendee, has_type_name, has_default;
    uint64_t number, label, type;
    int packed; /* -1 when not given */
    int64_t oneof_index;
    int proto3_optional;
} FieldDesc;

static int read_field(Loader* l, pb_Slice s, FieldDesc* d) {
    uint32_t key;
    int r;
    memset(d, 0, sizeof *d);
    d->packed = -1;
    d->oneof_index = -1;
    while ((r = next_key(l, &s, &key)) > 0) {
        uint64_t v;
        switch (key >> 3) {
            case 1: if (!read_bytes(l, &s, key, &d->name)) return 0; d->has_name = 1; break;
            case 2: if (!read_bytes(l, &s, key, &d->extendee)) return 0; d->has_extendee = 1; break;
            case 3: if (!read_varint(l, &s, key, &d->number)) return 0; break;
            case 4: if (!read_varint(l, &s, key, &d->label)) return 0; break;
            case 5: if (!read_varint(l, &s, key, &d->type)) return 0; break;
            case 6: if (!read_bytes(l, &s, key, &d->type_name)) return 0; d->has_type_name = 1; break;
            case 7: if (!read_bytes(l, &s, key, &d->default_value)) return 0; d->has_default = 1; break;
            case 8: {
                pb_Slice opts;
                uint32_t k;
                int r2;
                if (!read_bytes(l, &s, key, &opts)) return 0;
                while ((r2 = next_key(l, &opts, &k)) > 0) {
                    if (k >> 3 == 2) {
                        if (!read_varint(l, &opts, k, &v)) return 0;
                        d->packed = v != 0;
                    } else if (!skip(l, &opts, k)) {
                        return 0;
                    }
                }
                if (r2 < 0) return 0;
                break;
            }
            case 9: if (!read_varint(l, &s, key, &v)) return 0; d->oneof_index = (int64_t)(int32_t)v; break;
            case 17: if (!read_varint(l, &s, key, &v)) return 0; d->proto3_optional = v != 0; break;
            default: if (!skip(l, &s, key)) return 0;
        }
    }
    if (r < 0) return 0;
    if (d->type == 0 && d->has_type_name) d->type = PB_MESSAGE;
    /* A field must be named and numbered, of a known type, and name its type when it has one. */
    if (!d->has_name || d->name.p == d->name.end || d->number == 0 || d->number > 536870911u || d->type == 0 ||
        d->type >= PB_TYPECOUNT || d->label > 3 ||
        ((d->type == PB_MESSAGE || d->type == PB_ENUM || d->type == PB_GROUP) && !d->has_type_name)) {
        l->at = s.p;
        return 0;
    }
    return 1;
}

static int is_packable(int type) { return pb_wiretype(type) != PB_TBYTES && type != PB_GROUP; }

/* Adds a field to `t` (its owner, or the extended type); a field of the same number is replaced. */
static int add_field(Loader* l, pb_Type* t, const FieldDesc* d, int proto3) {
    pb_Field* f = (pb_Field*)calloc(1, sizeof *f);
    size_t i;
    if (!f) return 0;
    f->extension = d->has_extendee;
    f->namelen = (size_t)(d->name.end - d->name.p);
    f->name = dup_text(d->name.p, f->namelen);
    f->owner = t;
    f->number = (int32_t)d->number;
    f->type = (int)d->type;
    f->repeated = d->label == 3;
    f->packed = f->repeated && is_packable(f->type) && (d->packed >= 0 ? d->packed : proto3);
    f->oneof = d->oneof_index >= 0 && (size_t)d->oneof_index < t->noneofs && !d->has_extendee ? (int)d->oneof_index : -1;
    f->synthetic_oneof = f->oneof >= 0 && d->proto3_optional;
    if (d->has_default) f->default_text = dup_text(d->default_value.p, (size_t)(d->default_value.end - d->default_value.p));
    if (d->has_type_name && !(f->sub = named_type(l, d->type_name))) f->name = (free(f->name), NULL);
    if (!f->name || (d->has_default && !f->default_text)) {
        free_field(f);
        return 0;
    }
    for (i = 0; i < t->nfields; ++i) {
        if (t->fields[i]->number == f->number) {
            free_field(t->fields[i]);
            t->fields[i] = f;
            return touch(l, t);
        }
    }
    {
        pb_Field** fields = (pb_Field**)realloc(t->fields, (t->nfields + 1) * sizeof *fields);
        if (!fields) return free_field(f), 0;
        t->fields = fields;
        t->fields[t->nfields++] = f;
    }
    return touch(l, t);
}

static int read_extension(Loader* l, pb_Slice s, int proto3) {
    FieldDesc d;
    pb_Type* t;
    if (!read_field(l, s, &d)) return 0;
    if (!d.has_extendee) return l->at = s.end, 0;
    if (!l->apply) return 1;
    if (!(t = named_type(l, d.extendee))) return l->nomem = 1, 0;
    return add_field(l, t, &d, proto3) || (l->nomem = 1, 0);
}

static int read_enum(Loader* l, pb_Slice s, const char* prefix, size_t plen) {
    pb_Slice msg = s, name = {0, 0, 0};
    uint32_t key;
    int r, has_name = 0;
    pb_Type* t = NULL;
    while ((r = next_key(l, &s, &key)) > 0) {
        if (key >> 3 == 1) {
            if (!read_bytes(l, &s, key, &name)) return 0;
            has_name = 1;
        } else if (!skip(l, &s, key)) {
            return 0;
        }
    }
    if (r < 0) return 0;
    if (l->apply) {
        size_t len;
        char* full = join_name(prefix, plen, name, &len);
        t = full ? schema_type(l->s, full, len) : NULL;
        free(full);
        if (!t || !touch(l, t)) return l->nomem = 1, 0;
        pb_type_clear(t);
        t->defined = t->is_enum = 1;
    }
    s = msg;
    while ((r = next_key(l, &s, &key)) > 0) {
        pb_Slice value, vname = {0, 0, 0};
        uint64_t number = 0;
        uint32_t k;
        int r2, has_vname = 0;
        if (key >> 3 != 2) {
            if (!skip(l, &s, key)) return 0;
            continue;
        }
        if (!read_bytes(l, &s, key, &value)) return 0;
        while ((r2 = next_key(l, &value, &k)) > 0) {
            if (k >> 3 == 1) {
                if (!read_bytes(l, &value, k, &vname)) return 0;
                has_vname = 1;
            } else if (k >> 3 == 2) {
                if (!read_varint(l, &value, k, &number)) return 0;
            } else if (!skip(l, &value, k)) {
                return 0;
            }
        }
        if (r2 < 0) return 0;
        if (!has_vname || vname.p == vname.end) return l->at = value.p, 0;
        if (t) {
            pb_EnumValue* values = (pb_EnumValue*)realloc(t->values, (t->nvalues + 1) * sizeof *values);
            if (!values) return l->nomem = 1, 0;
            t->values = values;
            values[t->nvalues].namelen = (size_t)(vname.end - vname.p);
            values[t->nvalues].number = (int32_t)number;
            if (!(values[t->nvalues].name = dup_text(vname.p, values[t->nvalues].namelen))) return l->nomem = 1, 0;
            ++t->nvalues;
        }
    }
    if (r == 0 && (!has_name || name.p == name.end)) return l->at = s.p, 0; /* an enum needs a name */
    return r == 0;
}

static int read_message(Loader* l, pb_Slice s, const char* prefix, size_t plen, int proto3, int depth) {
    pb_Slice msg = s, name = {0, 0, 0};
    uint32_t key;
    int r, has_name = 0, map_entry = 0, ok = 0;
    pb_Type* t = NULL;
    char* full = NULL;
    size_t len = 0;
    if (depth > 100) return l->at = s.p, 0;
    /* First the name, options and oneofs; fields and nested types refer to them. */
    while ((r = next_key(l, &s, &key)) > 0) {
        pb_Slice sub;
        switch (key >> 3) {
            case 1: if (!read_bytes(l, &s, key, &name)) return 0; has_name = 1; break;
            case 7: {
                uint32_t k;
                uint64_t v;
                int r2;
                if (!read_bytes(l, &s, key, &sub)) return 0;
                while ((r2 = next_key(l, &sub, &k)) > 0) {
                    if (k >> 3 == 7) {
                        if (!read_varint(l, &sub, k, &v)) return 0;
                        map_entry = v != 0;
                    } else if (!skip(l, &sub, k)) {
                        return 0;
                    }
                }
                if (r2 < 0) return 0;
                break;
            }
            default: if (!skip(l, &s, key)) return 0;
        }
    }
    if (r < 0) return 0;
    if (!has_name) name = pb_slice("", 0); /* refused below, once its contents have been read */
    if (!(full = join_name(prefix, plen, name, &len))) return l->nomem = 1, 0;
    if (l->apply) {
        if (!(t = schema_type(l->s, full, len)) || !touch(l, t) || !type_redefine(t)) goto nomem;
        t->defined = 1;
        t->is_map = map_entry;
        t->is_proto3 = proto3;
    }
    s = msg;
    while ((r = next_key(l, &s, &key)) > 0) { /* oneof names, in order */
        pb_Slice sub, oname = {0, 0, 0};
        uint32_t k;
        int r2;
        if (key >> 3 != 8) {
            if (!skip(l, &s, key)) goto done;
            continue;
        }
        if (!read_bytes(l, &s, key, &sub)) goto done;
        while ((r2 = next_key(l, &sub, &k)) > 0) {
            if (k >> 3 == 1) {
                if (!read_bytes(l, &sub, k, &oname)) goto done;
            } else if (!skip(l, &sub, k)) {
                goto done;
            }
        }
        if (r2 < 0) goto done;
        if (t) {
            char** oneofs = (char**)realloc(t->oneofs, (t->noneofs + 1) * sizeof *oneofs);
            if (!oneofs) goto nomem;
            t->oneofs = oneofs;
            if (!(oneofs[t->noneofs] = dup_text(oname.p ? oname.p : "", (size_t)(oname.end - oname.p)))) goto nomem;
            ++t->noneofs;
        }
    }
    s = msg;
    while ((r = next_key(l, &s, &key)) > 0) {
        pb_Slice sub;
        FieldDesc d;
        switch (key >> 3) {
            case 2:
                if (!read_bytes(l, &s, key, &sub) || !read_field(l, sub, &d)) goto done;
                if (t && !add_field(l, t, &d, proto3)) goto nomem;
                break;
            case 3:
                if (!read_bytes(l, &s, key, &sub) || !read_message(l, sub, full, len, proto3, depth + 1)) goto done;
                break;
            case 4:
                if (!read_bytes(l, &s, key, &sub) || !read_enum(l, sub, full, len)) goto done;
                break;
            case 6:
                if (!read_bytes(l, &s, key, &sub) || !read_extension(l, sub, proto3)) goto done;
                break;
            default:
                if (!skip(l, &s, key)) goto done;
        }
    }
    ok = r == 0;
    if (ok && name.p == name.end) ok = 0, l->at = msg.end; /* a message needs a name */
    goto done;
nomem:
    l->nomem = 1;
done:
    free(full);
    return ok;
}

static int read_file(Loader* l, pb_Slice s) {
    pb_Slice file = s, package = {0, 0, 0}, syntax = {0, 0, 0};
    uint32_t key;
    int r, proto3, ok = 0;
    char* prefix = NULL;
    size_t plen = 0;
    while ((r = next_key(l, &s, &key)) > 0) {
        if (key >> 3 == 2) {
            if (!read_bytes(l, &s, key, &package)) return 0;
        } else if (key >> 3 == 12) {
            if (!read_bytes(l, &s, key, &syntax)) return 0;
        } else if (!skip(l, &s, key)) {
            return 0;
        }
    }
    if (r < 0) return 0;
    proto3 = syntax.end - syntax.p == 6 && memcmp(syntax.p, "proto3", 6) == 0;
    if (package.p != package.end) {
        if (!(prefix = join_name("", 0, package, &plen))) return l->nomem = 1, 0;
    }
    s = file;
    while ((r = next_key(l, &s, &key)) > 0) {
        pb_Slice sub;
        switch (key >> 3) {
            case 4:
                if (!read_bytes(l, &s, key, &sub) || !read_message(l, sub, prefix ? prefix : "", plen, proto3, 0)) goto done;
                break;
            case 5:
                if (!read_bytes(l, &s, key, &sub) || !read_enum(l, sub, prefix ? prefix : "", plen)) goto done;
                break;
            case 7:
                if (!read_bytes(l, &s, key, &sub) || !read_extension(l, sub, proto3)) goto done;
                break;
            default:
                if (!skip(l, &s, key)) goto done;
        }
    }
    ok = r == 0;
done:
    free(prefix);
    return ok;
}

static int read_set(Loader* l, pb_Slice s) {
    uint32_t key;
    int r;
    while ((r = next_key(l, &s, &key)) > 0) {
        pb_Slice file;
        if (key >> 3 != 1) {
            if (!skip(l, &s, key)) return 0;
            continue;
        }
        if (!read_bytes(l, &s, key, &file) || !read_file(l, file)) return 0;
    }
    return r == 0;
}

int pb_schema_load(pb_Schema* s, const char* data, size_t len, size_t* stop) {
    Loader l;
    pb_Slice in = pb_slice(data, len);
    size_t i;
    int ok;
    memset(&l, 0, sizeof l);
    l.s = s;
    l.at = data + len;
    if (!read_set(&l, in)) {
        *stop = (size_t)(l.at - data);
        return l.nomem ? -1 : 0;
    }
    l.apply = 1;
    ok = read_set(&l, in);
    for (i = 0; i < l.ntouched; ++i)
        if (!type_index(l.touched[i])) l.nomem = 1;
    free(l.touched);
    *stop = len;
    return l.nomem ? -1 : ok;
}
