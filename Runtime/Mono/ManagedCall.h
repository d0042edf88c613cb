#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class Object;

// One call of a managed method from native code, made on the stack and invoked once. A managed exception never
// escapes: it is kept in the call, logged when logging is on, and the call answers null.
class ManagedCallBase
{
public:
    ManagedCallBase() = default;
    explicit ManagedCallBase(ScriptingMethod method) : m_Method(method) {}
    virtual ~ManagedCallBase() = default;

    virtual MonoObject* Invoke(MonoObject** exception);
    // Reports and answers false for a missing method, an instance method without target and a static method
    // with one.
    virtual bool Check();

    bool HasMethod() const { return m_Method.method != nullptr; }
    const ScriptingMethod& GetMethod() const { return m_Method; }
    void SetTarget(MonoObject* target) { m_Target = target; }
    void SetLogObject(int instanceID) { m_LogObject = instanceID; }
    void SetLogExceptions(bool log) { m_LogExceptions = log ? 1 : 0; }
    MonoObject* GetException() const { return m_Exception; }

protected:
    MonoObject* InvokeWithArguments(void** arguments, MonoObject** exception);

    ScriptingMethod m_Method;
    MonoObject* m_Target = nullptr;
    int32_t m_LogObject = 0;
    uint8_t m_LogExceptions = 1;
    MonoObject* m_Exception = nullptr;
};

struct ManagedCallArguments
{
    static constexpr int kMaxArguments = 10;
    uint64_t values[kMaxArguments] = {};
    void* pointers[kMaxArguments] = {};
    int32_t kinds[kMaxArguments] = {};
    int32_t count = 0;
};

class ManagedCall : public ManagedCallBase
{
public:
    enum ArgumentKind : int32_t
    {
        kBoolean = 0,
        kInt = 1,
        kFloat = 2,
        kString = 3,
        kObject = 4,
        kStruct = 5,
        kArray = 6,
        kEnum = 7,
        kIntPtr = 9,
    };

    ManagedCall() = default;
    explicit ManagedCall(ScriptingMethod method) : ManagedCallBase(method) {}
    // An instance call of the first method of that name in the object's class or its bases.
    ManagedCall(MonoObject* target, const char* methodName);
    // A static call; no method when the class or the method is missing.
    ManagedCall(const char* assembly, const char* nameSpace, const char* className, const char* methodName);

    MonoObject* Invoke(MonoObject** exception) override;
    bool Check() override;

    bool InvokeBool(MonoObject** exception);
    int InvokeInt(MonoObject** exception);
    MonoObject* InvokeObject(MonoObject** exception) { return Invoke(exception); }
    MonoObject* InvokeDiscardException();
    MonoObject* InvokeChecked();
    // Drops the arguments the method does not take.
    void AdjustArgumentCountToMethod();
    bool ArgumentsMatchMethod() const;

    // An eleventh argument is refused (reported, not added).
    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddString(const char* utf8);
    void AddString(const EngineString& text) { AddString(text.c_str()); }
    void AddObject(MonoObject* object);
    // The data must stay valid until the call returns.
    void AddStruct(void* data);
    void AddArray(MonoArray* array);
    void AddEnum(int32_t value);
    void AddIntPtr(intptr_t value);

    int GetArgumentCount() const { return m_Arguments.count; }

private:
    bool HasRoom();
    void AddValue(int32_t kind, const void* value, size_t size);
    void AddReference(int32_t kind, void* reference);

    ManagedCallArguments m_Arguments;
};

// A static call with the native object's wrapper as its one argument.
MonoObject* CallStaticMethodWithObject(ScriptingMethod method, Object* object);
