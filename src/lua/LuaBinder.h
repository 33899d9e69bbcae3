#pragma once
// Registration of native classes into a VM's module tables:
//
//   LuaBinder b(vm);
//   b.BeginModule("GameLib"); b.BeginModule("socket");
//   b.Class<ByteArray>("ByteArray")
//       .Constructor([] { return std::make_shared<ByteArray>(); })
//       .Method("writeInt", &ByteArray::writeInt)
//       .Method("loadBytes", Defaults(1), [](ByteArray& self, BytesPtr data, std::optional<int> start) {...})
//       .Property("isConnect", &SocketNative::isConnect)
//       .Field("maxBachNum", &SocketNative::maxBachNum)
//       .End();
//   b.EndModule(); b.EndModule();
//
// A method registered more than once under one name gets several forms, chosen by the
// argument count and types; Defaults(n) lets the last n parameters be left out.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "lua/ClassInfo.h"
#include "lua/GuardedCall.h"
#include "lua/LuaTypes.h"
#include "lua/LuaVM.h"
#include "lua/ScriptTypeName.h"

namespace QuillLua {

// ---- signatures of callables ----

template <class... P>
struct TypeList {};

template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class C, class R, class... P>
struct Signature<R (C::*)(P...) const> {
    using Ret = R;
    using Params = TypeList<P...>;
};
template <class C, class R, class... P>
struct Signature<R (C::*)(P...)> {
    using Ret = R;
    using Params = TypeList<P...>;
};
template <class R, class... P>
struct Signature<R (*)(P...)> {
    using Ret = R;
    using Params = TypeList<P...>;
};

// Member functions become callables taking the object (of the registered class T, which
// may derive from the function's class) first; lambdas and functions pass through.
template <class T, class C, class R, class... P>
auto AsCallable(R (C::*pm)(P...)) {
    return [pm](T& self, P... p) -> R { return (self.*pm)(std::forward<P>(p)...); };
}
template <class T, class C, class R, class... P>
auto AsCallable(R (C::*pm)(P...) const) {
    return [pm](T& self, P... p) -> R { return (self.*pm)(std::forward<P>(p)...); };
}
template <class T, class R, class... P>
auto AsCallable(R (*fn)(P...)) {
    return fn;
}
template <class T, class F, class = decltype(&F::operator())>
F AsCallable(F f) {
    return f;
}

struct Defaults {
    explicit Defaults(int n) : count(n) {}
    int count;
};

// One form of a method: its accepted argument counts, its type check and its call.
struct MethodForm {
    int minArgs = 0, maxArgs = 0;
    bool (*check)(lua_State*, int top) = nullptr;
    int (*call)(lua_State*, const void* callable) = nullptr;
    int (*callChecked)(lua_State*, const void* callable, int top) = nullptr;  // checks while getting
    // For a callable without state: a C function that makes it in place, so that a method
    // with this single form skips the form lookup. Its upvalue is the method's MethodSet,
    // where it finds the argument counts and the error text of this registration.
    lua_CFunction direct = nullptr;
    std::shared_ptr<void> callable;
    // Script names of the parameters and the result, for the API reference.
    std::vector<std::string> (*parameterTypes)() = nullptr;
    std::string (*resultType)() = nullptr;
};

struct MethodSet {
    std::string errorText;  // "invalid arguments to method: Full.Name.method"
    std::vector<MethodForm> forms;
};

template <class F, class R, class List>
struct FormMaker;

template <class F, class R, class... P>
struct FormMaker<F, R, TypeList<P...>> {
    static constexpr int kArity = int(sizeof...(P));

    template <size_t... I>
    static bool CheckArgs([[maybe_unused]] lua_State* L, [[maybe_unused]] int top, std::index_sequence<I...>) {
        return ((int(I) + 1 > top || ArgType<P>::Check(L, int(I) + 1)) && ...);
    }
    static bool Check(lua_State* L, int top) { return CheckArgs(L, top, std::index_sequence_for<P...>{}); }

    template <size_t... I>
    static int CallWith([[maybe_unused]] lua_State* L, const F& f, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            f(ArgType<P>::Get(L, int(I) + 1)...);
            return 0;
        } else {
            ArgType<R>::Push(L, f(ArgType<P>::Get(L, int(I) + 1)...));
            return 1;
        }
    }
    static int Call(lua_State* L, const void* callable) {
        return CallWith(L, *static_cast<const F*>(callable), std::index_sequence_for<P...>{});
    }

    // Arguments left out (beyond top) read as nil and are not checked.
    template <class A>
    static decltype(auto) Fetch(lua_State* L, int i, int top) {
        if (i > top) return ArgType<A>::Get(L, i);
        return GetChecked<A>(L, i);
    }
    // Inlined into Direct: a bound method's whole native side is then one function.
    template <size_t... I>
    [[gnu::always_inline]] static int CallCheckedWith([[maybe_unused]] lua_State* L, const F& f, [[maybe_unused]] int top,
                                                      std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            f(Fetch<P>(L, int(I) + 1, top)...);
            return 0;
        } else {
            ArgType<R>::Push(L, f(Fetch<P>(L, int(I) + 1, top)...));
            return 1;
        }
    }
    static int CallChecked(lua_State* L, const void* callable, int top) {
        return CallCheckedWith(L, *static_cast<const F*>(callable), top, std::index_sequence_for<P...>{});
    }

    // The registration's own state is only read when the call is not a full one: a call
    // with every argument costs no upvalue lookup.
    static const MethodSet& SetOf(lua_State* L) {
        return *static_cast<const MethodSet*>(lua_touserdata(L, lua_upvalueindex(1)));
    }
    static std::vector<std::string> ParameterTypes() { return {ScriptTypeName<P>()...}; }
    static std::string ResultType() { return ScriptTypeName<R>(); }
    static int Direct(lua_State* L) {
        int top = lua_gettop(L);
        if (top != kArity) {
            if (top > kArity || top < SetOf(L).forms.front().minArgs) return RaiseText(L, SetOf(L).errorText);
            lua_settop(L, kArity);
        }
        return GuardedCall(L, [L]() -> const std::string& { return SetOf(L).errorText; }, [&] {
            if constexpr (std::is_default_constructible_v<F>) return CallCheckedWith(L, F{}, top, std::index_sequence_for<P...>{});
            return 0;
        });
    }

    static MethodForm Make(F f, int defaults) {
        MethodForm form;
        form.maxArgs = kArity;
        form.minArgs = kArity - defaults < 0 ? 0 : kArity - defaults;
        form.check = &Check;
        form.call = &Call;
        form.callChecked = &CallChecked;
        form.parameterTypes = &ParameterTypes;
        form.resultType = &ResultType;
        if constexpr (std::is_empty_v<F> && std::is_default_constructible_v<F>) form.direct = &Direct;
        form.callable = std::make_shared<F>(std::move(f));
        return form;
    }
};

// ---- math values as their numbers ----

// A math value's numbers on the stack: Count of them, pushed in field order, or read from
// index i on (a missing or non-number field reads as 0, Color's alpha as 1).
template <class V>
struct MathParts;
inline float PartAt(lua_State* L, int i, float fallback = 0) {
    return lua_type(L, i) == LUA_TNUMBER ? float(lua_tonumber(L, i)) : fallback;
}
template <>
struct MathParts<VellumEngine::Vector2> {
    static constexpr int kCount = 2;
    static constexpr const char* kKind = "Vector2";
    static void Write(const VellumEngine::Vector2& v, double* out) { out[0] = v.x, out[1] = v.y; }
    static VellumEngine::Vector2 Read(const double* in) { return {float(in[0]), float(in[1])}; }
    static void Push(lua_State* L, const VellumEngine::Vector2& v) { lua_pushnumber(L, v.x), lua_pushnumber(L, v.y); }
    static VellumEngine::Vector2 Get(lua_State* L, int i) { return {PartAt(L, i), PartAt(L, i + 1)}; }
};
template <>
struct MathParts<VellumEngine::Vector3> {
    static constexpr int kCount = 3;
    static constexpr const char* kKind = "Vector3";
    static void Write(const VellumEngine::Vector3& v, double* out) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }
    static VellumEngine::Vector3 Read(const double* in) { return {float(in[0]), float(in[1]), float(in[2])}; }
    static void Push(lua_State* L, const VellumEngine::Vector3& v) { lua_pushnumber(L, v.x), lua_pushnumber(L, v.y), lua_pushnumber(L, v.z); }
    static VellumEngine::Vector3 Get(lua_State* L, int i) { return {PartAt(L, i), PartAt(L, i + 1), PartAt(L, i + 2)}; }
};
template <>
struct MathParts<VellumEngine::Vector4> {
    static constexpr int kCount = 4;
    static constexpr const char* kKind = "Vector4";
    static void Write(const VellumEngine::Vector4& v, double* out) { out[0] = v.x, out[1] = v.y, out[2] = v.z, out[3] = v.w; }
    static VellumEngine::Vector4 Read(const double* in) { return {float(in[0]), float(in[1]), float(in[2]), float(in[3])}; }
    static void Push(lua_State* L, const VellumEngine::Vector4& v) {
        lua_pushnumber(L, v.x), lua_pushnumber(L, v.y), lua_pushnumber(L, v.z), lua_pushnumber(L, v.w);
    }
    static VellumEngine::Vector4 Get(lua_State* L, int i) { return {PartAt(L, i), PartAt(L, i + 1), PartAt(L, i + 2), PartAt(L, i + 3)}; }
};
template <>
struct MathParts<VellumEngine::Color> {
    static constexpr int kCount = 4;
    static constexpr const char* kKind = "Color";
    static void Write(const VellumEngine::Color& v, double* out) { out[0] = v.r, out[1] = v.g, out[2] = v.b, out[3] = v.a; }
    static VellumEngine::Color Read(const double* in) { return {float(in[0]), float(in[1]), float(in[2]), float(in[3])}; }
    static void Push(lua_State* L, const VellumEngine::Color& c) {
        lua_pushnumber(L, c.r), lua_pushnumber(L, c.g), lua_pushnumber(L, c.b), lua_pushnumber(L, c.a);
    }
    static VellumEngine::Color Get(lua_State* L, int i) { return {PartAt(L, i), PartAt(L, i + 1), PartAt(L, i + 2), PartAt(L, i + 3, 1)}; }
};
template <>
struct MathParts<VellumEngine::Rect> {
    static constexpr int kCount = 4;
    static constexpr const char* kKind = "Rect";
    static void Write(const VellumEngine::Rect& v, double* out) { out[0] = v.x, out[1] = v.y, out[2] = v.width, out[3] = v.height; }
    static VellumEngine::Rect Read(const double* in) { return {float(in[0]), float(in[1]), float(in[2]), float(in[3])}; }
    static void Push(lua_State* L, const VellumEngine::Rect& r) {
        lua_pushnumber(L, r.x), lua_pushnumber(L, r.y), lua_pushnumber(L, r.width), lua_pushnumber(L, r.height);
    }
    static VellumEngine::Rect Get(lua_State* L, int i) { return {PartAt(L, i), PartAt(L, i + 1), PartAt(L, i + 2), PartAt(L, i + 3)}; }
};
template <class V, class = void>
struct IsMathValue : std::false_type {};
template <class V>
struct IsMathValue<V, std::void_t<decltype(MathParts<V>::kCount)>> : std::true_type {};

// The native halves of a math property of class T: G (getter) and S (setter) are stateless
// callables, made in place. Upvalue 1 is the property's MethodSet (its error text).
template <class T, class G, class S = void>
struct MathProperty {
    using V = std::decay_t<std::invoke_result_t<G, T&>>;
    static const std::string& ErrorText(lua_State* L) {
        return static_cast<const MethodSet*>(lua_touserdata(L, lua_upvalueindex(1)))->errorText;
    }
    static int Get(lua_State* L) {
        return GuardedCall(L, [L]() -> const std::string& { return ErrorText(L); }, [L] {
            if (lua_gettop(L) != 1) throw BadArgument{};
            MathParts<V>::Push(L, G{}(GetChecked<T&>(L, 1)));
            return MathParts<V>::kCount;
        });
    }
    static int Set(lua_State* L) {
        return GuardedCall(L, [L]() -> const std::string& { return ErrorText(L); }, [L] {
            if (lua_gettop(L) != 1 + MathParts<V>::kCount) throw BadArgument{};
            T& self = GetChecked<T&>(L, 1);
            S{}(self, MathParts<V>::Get(L, 2));
            return 0;
        });
    }
};

// The accessors of a property, or a method, marked Leaf never call back into a script (no
// event, no callback): the JIT may then call them straight from a trace through LuaJIT's FFI.
struct Leaf {};

// Those accessors as plain functions for the FFI: no Lua state, no exception out; 0 when
// done, else nonzero, and the caller takes the guarded path, which raises the error.
template <class T, class G, class S = void>
struct LeafMathProperty {
    using V = std::decay_t<std::invoke_result_t<G, T&>>;
    static T* Self(void* box) {
        const auto* b = static_cast<const Box*>(box);
        return b && b->kind == UserKind::Box && b->seal == UserSeal(b) && BoxFits<T>(b) ? BoxGet<T>(b) : nullptr;
    }
    static int Get(void* box, double* out) noexcept {
        try {
            T* self = Self(box);
            if (!self) return 1;
            MathParts<V>::Write(G{}(*self), out);
            return 0;
        } catch (...) {
            return 1;
        }
    }
    static int Set(void* box, double a, double b, double c, double d) noexcept {
        try {
            T* self = Self(box);
            if (!self) return 1;
            const double in[4] = {a, b, c, d};
            S{}(*self, MathParts<V>::Read(in));
            return 0;
        } catch (...) {
            return 1;
        }
    }
};

template <class F>
constexpr bool kIsStateless = std::is_empty_v<F> && std::is_default_constructible_v<F>;

// A Leaf method, likewise: its parameters and result are numbers, booleans or enumerations,
// and its body never calls back into a script. Call takes self's block, the arguments as
// numbers (booleans as 0 and 1) and gives the result as a number: 0 when done; 1 when self
// or an argument does not fit, before anything ran (the caller then takes the guarded
// path, which raises the method's text); 2 when the body failed, its message kept for
// LeafFailure.
const char* LeafFailure() noexcept;
void KeepLeafFailure(const char* message) noexcept;

template <class A>
constexpr bool kLeafValue = (std::is_arithmetic_v<A> || std::is_enum_v<A>) && !std::is_same_v<A, std::int64_t> &&
                            !std::is_same_v<A, std::uint64_t>;
template <class A>
A LeafArgument(double d) {
    if constexpr (std::is_same_v<A, bool>) return d != 0;
    else if constexpr (std::is_enum_v<A>) return A(NumberTo<int>(d));
    else if constexpr (std::is_integral_v<A>) return NumberTo<A>(d);
    else return A(d);
}

template <class F, class R, class List>
struct LeafMethod;
template <class F, class R, class Self, class... P>
struct LeafMethod<F, R, TypeList<Self, P...>> {
    using S = std::remove_cv_t<std::remove_reference_t<Self>>;
    static_assert(std::is_lvalue_reference_v<Self> && kIsScriptObject<S>, "a Leaf method takes its object first, by reference");
    static_assert((kLeafValue<std::decay_t<P>> && ...), "Leaf method parameters are numbers, booleans or enumerations");
    static_assert(std::is_void_v<R> || kLeafValue<std::decay_t<R>>, "a Leaf method gives nothing, a number, a boolean or an enumeration");
    static_assert(kIsStateless<F>, "a Leaf method is a stateless callable");

    // "n" for a number, "b" for a boolean, per parameter; the result's kind ("" for none).
    static std::string ParameterKinds() { return {(std::is_same_v<std::decay_t<P>, bool> ? 'b' : 'n')...}; }
    static std::string ResultKind() {
        if constexpr (std::is_void_v<R>) return "";
        else return std::is_same_v<std::decay_t<R>, bool> ? "b" : "n";
    }

    template <size_t... I>
    static int Run(S& self, [[maybe_unused]] const double* args, double* out, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            F{}(self, LeafArgument<std::decay_t<P>>(args[I])...);
        } else {
            auto r = F{}(self, LeafArgument<std::decay_t<P>>(args[I])...);
            if constexpr (std::is_enum_v<std::decay_t<R>>) *out = double(int(r));
            else *out = double(r);
        }
        return 0;
    }
    static int Call(void* box, const double* args, double* out) noexcept {
        try {
            const auto* b = static_cast<const Box*>(box);
            if (!b || b->kind != UserKind::Box || b->seal != UserSeal(b) || !BoxFits<S>(b)) return 1;
            S* self = BoxGet<S>(b);
            if (!self) return 1;
            return Run(*self, args, out, std::index_sequence_for<P...>{});
        } catch (const BadArgument&) {
            return 1;
        } catch (const std::exception& e) {
            KeepLeafFailure(e.what());
            return 2;
        } catch (...) {
            KeepLeafFailure("unknown native failure");
            return 2;
        }
    }
};

template <class F>
MethodForm MakeForm(F f, int defaults = 0) {
    using Sig = Signature<F>;
    return FormMaker<F, typename Sig::Ret, typename Sig::Params>::Make(std::move(f), defaults);
}

// ---- the binder ----

class LuaBinder {
public:
    explicit LuaBinder(LuaVM& vm);
    ~LuaBinder();

    LuaVM& vm() { return vm_; }
    lua_State* L() { return vm_.L(); }

    // Modules nest; the global module is where the binder starts.
    void BeginModule(const std::string& name);
    void EndModule();
    std::string ModulePath() const;

    template <class T, class Base = void>
    class ClassBuilder;

    // Starts a class in the current module. Base, when given, must be registered already.
    template <class T, class Base = void>
    ClassBuilder<T, Base> Class(const std::string& name);

    // Low-level steps used by ClassBuilder.
    void BeginClassTables(ClassInfo& info, const std::string& name);
    void AddMethod(const std::string& name, MethodForm form, bool isConstructor, bool isStatic);
    void AddProperty(const std::string& name, MethodForm getter, MethodForm* setter, bool isStatic);
    // An instance property of a math value (kind "Vector3" ...): get and set are guarded C
    // functions taking and giving the value's numbers (MathProperty), wrapped in the
    // binding's Lua closures that make and read the table; the forms serve the API catalog.
    void AddMathProperty(const std::string& name, const char* kind, MethodForm getter, lua_CFunction get,
                         MethodForm* setter, lua_CFunction set);
    // The same for a Leaf property: get and set are LeafMathProperty's functions, called
    // through the FFI; the forms are the guarded path for what they refuse. Where the VM
    // has no FFI, the forms alone serve.
    void AddLeafMathProperty(const std::string& name, const char* kind, MethodForm getter, void* get, MethodForm setter,
                             void* set);
    // A Leaf method: call is LeafMethod's Call, reached through the FFI by a Lua closure
    // that checks the arguments' kinds ("n"/"b" each) and gives the result ("n", "b" or "");
    // form is the guarded path for what it refuses. Where the VM has no FFI, form alone.
    void AddLeafMethod(const std::string& name, MethodForm form, void* call, const std::string& parameterKinds,
                       const std::string& resultKind);
    void AddConstant(const std::string& name, double value);
    void AddConstant(const std::string& name, const std::string& value);
    void EndClassTables();

    // Registers a class of the current module only when a script first asks for it.
    using Registrar = void (*)(LuaBinder&);
    void LazyClass(const std::string& name, Registrar registrar);
    // Registers each class of registrar (run in the current module) at its first use: a
    // script naming it, or native code handing one to a script. All at once while the API
    // catalog records.
    void Deferred(Registrar registrar);
    // Whether a class builder skips a class: while a deferred registrar is looked through
    // for its class names, and, when it runs to register one class, for the others.
    bool Skips(const ClassInfo& info) const { return survey_ || (only_ && only_ != &info); }
    bool surveying() const { return survey_ != nullptr; }
    // Registers only that class of the registrars run from here on.
    void RegisterOnly(const ClassInfo* info) { only_ = info; }

    // Copies the members of bases registered after their derived classes into those
    // classes (runs at the end of the registration, from the destructor).
    void CompleteInheritance();

    // The class of a class table at idx (GameObject:AddComponent(SomeClass)), or null.
    static const ClassInfo* ClassOfTable(lua_State* L, int idx);

private:
    struct Pending;
    void PushMethodFunction(const MethodSet& set);
    // A property accessor's method set (its error text and its one form), kept by the VM.
    const MethodSet& KeptAccessorSet(const std::string& name, MethodForm form);
    // Runs registrar to list its classes as waiting for their first use.
    void Survey(Registrar registrar);
    // Lists name in the current module as a class registered on first use.
    void AddWaitingName(const std::string& name, const ClassInfo* info);
    // In the global module, whose table has no metatable of ours: a stand-in class table.
    void AddPlaceholder(const std::string& name, const ClassInfo* info);
    DeferredClasses::Group* survey_ = nullptr;
    const ClassInfo* only_ = nullptr;
    LuaVM& vm_;
    std::vector<std::pair<std::string, int>> modules_;  // name, registry ref of the table
    std::unique_ptr<Pending> current_;
    std::vector<ClassInfo*> lateInheritance_;
};

template <class T, class Base>
class LuaBinder::ClassBuilder {
    // A getter written as a stateless lambda taking T& and giving a math value: the
    // property crosses as the value's numbers.
    template <class G>
    static constexpr bool MathGetter() {
        if constexpr (kIsStateless<G> && std::is_invocable_v<G, T&>) return IsMathValue<std::decay_t<std::invoke_result_t<G, T&>>>::value;
        return false;
    }
    template <class G>
    static constexpr bool kMathProperty = MathGetter<G>();

public:
    ClassBuilder(LuaBinder& binder, const std::string& name) : binder_(binder) {
        ClassInfo& info = ClassInfoOf<T>();
        std::string module = binder.ModulePath();
        info.fullName = module.empty() ? name : module + "." + name;
        info.engine = kIsEngineClass<T>;
        if constexpr (!std::is_void_v<Base>) {
            static_assert(std::is_base_of_v<Base, T>, "Base must be a base class of T");
            info.base = &ClassInfoOf<Base>();
            info.depth = info.base->depth + 1;
            info.toBase = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
        }
        if constexpr (kIsEngineClass<T>) {
            info.isInstance = [](const VellumEngine::Object* o) { return dynamic_cast<const T*>(o) != nullptr; };
        }
        skip_ = binder.Skips(info);
        // A base that waits for its first use comes first, so that this class inherits its
        // members now.
        if (!skip_ && info.base) binder.vm().deferred().RegisterClassOf(binder.vm(), info.base);
        if (!skip_ || binder.surveying()) binder.BeginClassTables(info, name);
    }

    template <class... F>
    ClassBuilder& Constructor(F... forms) {
        if (skip_) return *this;
        (binder_.AddMethod("New", MakeForm(AsCallable<T>(forms)), true, true), ...);
        return *this;
    }
    template <class F>
    ClassBuilder& Constructor(Defaults d, F form) {
        if (skip_) return *this;
        binder_.AddMethod("New", MakeForm(AsCallable<T>(form), d.count), true, true);
        return *this;
    }

    template <class F>
    ClassBuilder& Method(const std::string& name, F f) {
        if (skip_) return *this;
        binder_.AddMethod(name, MakeForm(AsCallable<T>(f)), false, false);
        return *this;
    }
    // A method whose body never calls back into a script and whose values are numbers,
    // booleans or enumerations (see LeafMethod): compiled script code calls it directly.
    // It has this one form.
    template <class F>
    ClassBuilder& Method(const std::string& name, Leaf, F f) {
        if (skip_) return *this;
        using C = decltype(AsCallable<T>(f));
        using M = LeafMethod<C, typename Signature<C>::Ret, typename Signature<C>::Params>;
        binder_.AddLeafMethod(name, MakeForm(AsCallable<T>(f)), reinterpret_cast<void*>(&M::Call), M::ParameterKinds(),
                              M::ResultKind());
        return *this;
    }
    template <class F>
    ClassBuilder& Method(const std::string& name, Defaults d, F f) {
        if (skip_) return *this;
        binder_.AddMethod(name, MakeForm(AsCallable<T>(f), d.count), false, false);
        return *this;
    }
    template <class F>
    ClassBuilder& StaticMethod(const std::string& name, F f) {
        if (skip_) return *this;
        binder_.AddMethod(name, MakeForm(AsCallable<T>(f)), false, true);
        return *this;
    }
    template <class F>
    ClassBuilder& StaticMethod(const std::string& name, Defaults d, F f) {
        if (skip_) return *this;
        binder_.AddMethod(name, MakeForm(AsCallable<T>(f), d.count), false, true);
        return *this;
    }

    // A read-only property: getter(T&) -> value.
    template <class G>
    ClassBuilder& Property(const std::string& name, G getter) {
        if (skip_) return *this;
        if constexpr (kMathProperty<G>) {
            binder_.AddMathProperty(name, MathParts<typename MathProperty<T, G>::V>::kKind, MakeForm(getter),
                                    &MathProperty<T, G>::Get, nullptr, nullptr);
        } else {
            binder_.AddProperty(name, MakeForm(AsCallable<T>(getter)), nullptr, false);
        }
        return *this;
    }
    template <class G, class S>
    ClassBuilder& Property(const std::string& name, G getter, S setter) {
        if (skip_) return *this;
        if constexpr (kMathProperty<G> && kIsStateless<S>) {
            using P = MathProperty<T, G, S>;
            MethodForm set = MakeForm(setter);
            binder_.AddMathProperty(name, MathParts<typename P::V>::kKind, MakeForm(getter), &P::Get, &set, &P::Set);
        } else {
            MethodForm set = MakeForm(AsCallable<T>(setter));
            binder_.AddProperty(name, MakeForm(AsCallable<T>(getter)), &set, false);
        }
        return *this;
    }
    // A math property whose accessors never call back into a script (see Leaf).
    template <class G, class S>
    ClassBuilder& Property(const std::string& name, Leaf, G getter, S setter) {
        static_assert(kMathProperty<G> && kIsStateless<S>, "Leaf properties are math values with stateless accessors");
        if (skip_) return *this;
        using P = LeafMathProperty<T, G, S>;
        MethodForm set = MakeForm(AsCallable<T>(setter));
        binder_.AddLeafMathProperty(name, MathParts<typename P::V>::kKind, MakeForm(AsCallable<T>(getter)),
                                    reinterpret_cast<void*>(&P::Get), set, reinterpret_cast<void*>(&P::Set));
        return *this;
    }
    // A public field, read and write.
    template <class C, class M>
    ClassBuilder& Field(const std::string& name, M C::*member) {
        if (skip_) return *this;
        return Property(
            name, [member](T& self) -> M { return self.*member; },
            [member](T& self, M value) { self.*member = std::move(value); });
    }
    template <class G>
    ClassBuilder& StaticProperty(const std::string& name, G getter) {
        if (skip_) return *this;
        binder_.AddProperty(name, MakeForm(AsCallable<T>(getter)), nullptr, true);
        return *this;
    }
    template <class G, class S>
    ClassBuilder& StaticProperty(const std::string& name, G getter, S setter) {
        if (skip_) return *this;
        MethodForm set = MakeForm(AsCallable<T>(setter));
        binder_.AddProperty(name, MakeForm(AsCallable<T>(getter)), &set, true);
        return *this;
    }
    ClassBuilder& Constant(const std::string& name, double value) {
        if (skip_) return *this;
        binder_.AddConstant(name, value);
        return *this;
    }
    ClassBuilder& Constant(const std::string& name, const std::string& value) {
        if (skip_) return *this;
        binder_.AddConstant(name, value);
        return *this;
    }
    // Lets scripts add this behaviour to a scene object (GameObject:AddComponent).
    ClassBuilder& Addable() {
        static_assert(std::is_base_of_v<VellumEngine::Component, T>, "only components can be added");
        ClassInfoOf<T>().addTo = [](VellumEngine::GameObject& go) -> VellumEngine::Component* {
            return go.AddComponent<T>();
        };
        return *this;
    }

    void End() {
        if (!skip_) binder_.EndClassTables();
    }

private:
    LuaBinder& binder_;
    bool skip_ = false;
};

template <class T, class Base>
LuaBinder::ClassBuilder<T, Base> LuaBinder::Class(const std::string& name) {
    return ClassBuilder<T, Base>(*this, name);
}

}  // namespace QuillLua
