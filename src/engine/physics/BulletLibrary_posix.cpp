// Bullet, opened by the first physics call rather than at every start (mapping and
// relocating its three libraries costs about half a millisecond, and most runs of a
// game's tools and tests never touch physics).
//
// The engine calls few of Bullet's functions that are not inline in its headers: each is
// defined here under its own (mangled) name as a jump through a table. The table starts
// out pointing at stubs that open the library, fill the table and go on to the real
// function, with the caller's arguments untouched. The two vtables that inline Bullet
// code in the engine refers to are copied in from the library at the same time, as the
// dynamic loader would have copied them at start. A Bullet function missing from the
// list shows as an undefined reference when the engine is linked.
//
// x86-64 Linux; elsewhere the build links Bullet as usual and this file is empty.
#if defined(QB_BULLET_ON_FIRST_USE) && defined(__x86_64__) && defined(__linux__)
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/Console.h"
#include "engine/platform/SharedLibrary.h"

#define QB_BULLET_FUNCTIONS(X)                                                                           \
    X(0, _Z21btAlignedFreeInternalPv)                                                                    \
    X(1, _Z22btAlignedAllocInternalmi)                                                                   \
    X(2, _ZN10btBoxShapeC1ERK9btVector3)                                                                 \
    X(3, _ZN11btRigidBody10setDampingEff)                                                                \
    X(4, _ZN11btRigidBody10setGravityERK9btVector3)                                                      \
    X(5, _ZN11btRigidBody12setMassPropsEfRK9btVector3)                                                   \
    X(6, _ZN11btRigidBody19updateInertiaTensorEv)                                                        \
    X(7, _ZN11btRigidBodyC1ERKNS_27btRigidBodyConstructionInfoE)                                         \
    X(8, _ZN14btCapsuleShapeC1Eff)                                                                       \
    X(9, _ZN15btCapsuleShapeXC1Eff)                                                                      \
    X(10, _ZN15btCapsuleShapeZC1Eff)                                                                     \
    X(11, _ZN16btCollisionWorld16updateSingleAabbEP17btCollisionObject)                                  \
    X(12, _ZN16btDbvtBroadphaseC1EP22btOverlappingPairCache)                                             \
    X(13, _ZN17btCollisionObjectC1Ev)                                                                    \
    X(14, _ZN17btCollisionObjectD2Ev)                                                                    \
    X(15, _ZN21btCollisionDispatcherC1EP24btCollisionConfiguration)                                      \
    X(16, _ZN21btConvexInternalShapeC2Ev)                                                                \
    X(17, _ZN23btDiscreteDynamicsWorldC1EP12btDispatcherP21btBroadphaseInterfaceP18btConstraintSolverP24btCollisionConfiguration) \
    X(18, _ZN31btDefaultCollisionConfigurationC1ERK34btDefaultCollisionConstructionInfo)                 \
    X(19, _ZN35btSequentialImpulseConstraintSolverC1Ev)                                                  \
    X(20, _ZNK16btCollisionWorld15convexSweepTestEPK13btConvexShapeRK11btTransformS5_RNS_20ConvexResultCallbackEf) \
    X(21, _ZNK17btCollisionObject18setActivationStateEi)                                                 \
    X(22, _ZNK17btCollisionObject8activateEb)                                                            \
    X(23, _ZNK17btTypedConstraint9serializeEPvP12btSerializer)                                           \
    X(24, _ZN15btCompoundShapeC1Ebi)                                                                     \
    X(25, _ZN15btCompoundShape13addChildShapeERK11btTransformP16btCollisionShape)                        \
    X(26, _ZN15btCompoundShape20updateChildTransformEiRK11btTransformb)

// name, size in bytes (checked against the library's)
#define QB_BULLET_VTABLES(X) X(_ZTV13btSphereShape, 200) X(_ZTV11btRigidBody, 72)

#define QB_STR(x) #x
#define QB_XSTR(x) QB_STR(x)

// The trampolines, and a stub per function that pushes its index for the common path.
#define QB_TRAMPOLINE(index, name)                                              \
    ".globl " #name "\n.type " #name ", @function\n" #name ":\n"                 \
    "    jmp *qb_bullet_slots+8*" #index "(%rip)\n"                              \
    "qb_bullet_stub_" #index ":\n"                                               \
    "    pushq $" #index "\n"                                                    \
    "    jmp qb_bullet_resolve\n"
#define QB_SLOT(index, name) "    .quad qb_bullet_stub_" #index "\n"
#define QB_VTABLE(name, size)                                                          \
    ".globl " #name "\n.type " #name ", @object\n.size " #name ", " #size "\n"         \
    ".balign 16\n" #name ":\n    .zero " #size "\n"

extern "C" void QbOpenBulletForFirstUse();

// Entered with the stack as a call leaves it plus the pushed index (16-byte aligned):
// the argument registers are kept across the opening, then the real function runs.
asm(".text\n"
    QB_BULLET_FUNCTIONS(QB_TRAMPOLINE)
    "qb_bullet_resolve:\n"
    "    pushq %rdi\n    pushq %rsi\n    pushq %rdx\n    pushq %rcx\n"
    "    pushq %r8\n    pushq %r9\n    pushq %rax\n"
    "    subq $136, %rsp\n"
    "    movdqu %xmm0, 0(%rsp)\n    movdqu %xmm1, 16(%rsp)\n    movdqu %xmm2, 32(%rsp)\n"
    "    movdqu %xmm3, 48(%rsp)\n    movdqu %xmm4, 64(%rsp)\n    movdqu %xmm5, 80(%rsp)\n"
    "    movdqu %xmm6, 96(%rsp)\n    movdqu %xmm7, 112(%rsp)\n"
    "    call QbOpenBulletForFirstUse@PLT\n"
    "    movdqu 0(%rsp), %xmm0\n    movdqu 16(%rsp), %xmm1\n    movdqu 32(%rsp), %xmm2\n"
    "    movdqu 48(%rsp), %xmm3\n    movdqu 64(%rsp), %xmm4\n    movdqu 80(%rsp), %xmm5\n"
    "    movdqu 96(%rsp), %xmm6\n    movdqu 112(%rsp), %xmm7\n"
    "    addq $136, %rsp\n"
    "    popq %rax\n    popq %r9\n    popq %r8\n    popq %rcx\n"
    "    popq %rdx\n    popq %rsi\n    popq %rdi\n"
    "    popq %r11\n"
    "    leaq qb_bullet_slots(%rip), %r10\n"
    "    jmp *(%r10,%r11,8)\n"
    ".data\n"
    ".balign 8\n"
    ".globl qb_bullet_slots\n.hidden qb_bullet_slots\n"
    "qb_bullet_slots:\n"
    QB_BULLET_FUNCTIONS(QB_SLOT)
    QB_BULLET_VTABLES(QB_VTABLE)
    ".text\n");

extern "C" void* qb_bullet_slots[];
#define QB_DECLARE_VTABLE(name, size) extern "C" char qb_vtable_##name[] asm(#name);
QB_BULLET_VTABLES(QB_DECLARE_VTABLE)

namespace {
[[noreturn]] void Fail(const std::string& why) {
    const std::string text = "the physics library Bullet could not be opened: " + why;
    VellumEngine::Console::Write(VellumEngine::LogType::Error, text);
    std::fprintf(stderr, "quillbase: %s\n", text.c_str());
    std::abort();  // the physics call that needed it has nothing to return
}

// Copies a vtable of the library into the engine's copy, after checking their sizes.
void CopyVtable(VellumEngine::SharedLibrary& library, const char* name, char* into, size_t size) {
    void* from = library.Symbol(name);
    Dl_info info;
    void* entry = nullptr;
    if (!from || !dladdr1(from, &info, &entry, RTLD_DL_SYMENT) || !entry) Fail(library.error());
    const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
    if (symbol->st_size != size) Fail(std::string("the layout of ") + name + " differs from the one the engine was built with");
    std::memcpy(into, from, size);
}
}  // namespace

extern "C" void QbOpenBulletForFirstUse() {
    static std::once_flag once;
    // Kept open for the life of the process, like the physics objects it makes.
    static VellumEngine::SharedLibrary* library = nullptr;
    std::call_once(once, [] {
        library = new VellumEngine::SharedLibrary({"libBulletDynamics.so.3.24", "libBulletDynamics.so"});
        if (!library->loaded()) Fail(library->error());
#define QB_COPY_VTABLE(name, size) CopyVtable(*library, #name, qb_vtable_##name, size);
        QB_BULLET_VTABLES(QB_COPY_VTABLE)
#define QB_FILL_SLOT(index, name)                               \
        if (!(qb_bullet_slots[index] = library->Symbol(#name))) \
            Fail(library->error());
        QB_BULLET_FUNCTIONS(QB_FILL_SLOT)
    });
}

#endif
