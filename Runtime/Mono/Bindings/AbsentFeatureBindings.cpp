#include "Runtime/Mono/ScriptingBindings.h"

#include <cstdint>

namespace absent_feature_bindings_detail {
// Declared without parameters: the caller passes and cleans up the arguments, and none is read.
intptr_t ReturnNull()
{
    return 0;
}
int32_t ReturnZero32()
{
    return 0;
}
int64_t ReturnZero64()
{
    return 0;
}
// Also the answer of byte results; the whole register is cleared.
int32_t ReturnFalse()
{
    return 0;
}
float ReturnZeroFloat()
{
    return 0.0f;
}
double ReturnZeroDouble()
{
    return 0.0;
}
void DoNothing()
{
}

// Indexed by StubResultKind.
const void* const kNeutralFunctions[] = {
    InternalCallEntry(&ReturnNull),  InternalCallEntry(&ReturnZero32),    InternalCallEntry(&ReturnZero64),
    InternalCallEntry(&ReturnFalse), InternalCallEntry(&ReturnZeroFloat), InternalCallEntry(&ReturnZeroDouble),
    InternalCallEntry(&DoNothing),
};
static_assert(sizeof(kNeutralFunctions) / sizeof(kNeutralFunctions[0]) == size_t(StubResultKind::Nothing) + 1,
              "one function per kind");

const StubBinding kStubs[] = {
    {"OrbelEngine.AndroidJNI::AllocObject", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::AttachCurrentThread", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::CallBooleanMethod", StubResultKind::False},
    {"OrbelEngine.AndroidJNI::CallByteMethod", StubResultKind::False},
    {"OrbelEngine.AndroidJNI::CallCharMethod", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::CallDoubleMethod", StubResultKind::ZeroDouble},
    {"OrbelEngine.AndroidJNI::CallFloatMethod", StubResultKind::ZeroFloat},
    {"OrbelEngine.AndroidJNI::CallIntMethod", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::CallLongMethod", StubResultKind::Zero64},
    {"OrbelEngine.AndroidJNI::CallObjectMethod", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::CallShortMethod", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::CallStaticBooleanMethod", StubResultKind::False},
    {"OrbelEngine.AndroidJNI::CallStaticByteMethod", StubResultKind::False},
    {"OrbelEngine.AndroidJNI::CallStaticCharMethod", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::CallStaticDoubleMethod", StubResultKind::ZeroDouble},
    {"OrbelEngine.AndroidJNI::CallStaticFloatMethod", StubResultKind::ZeroFloat},
    {"OrbelEngine.AndroidJNI::CallStaticIntMethod", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::CallStaticLongMethod", StubResultKind::Zero64},
    {"OrbelEngine.AndroidJNI::CallStaticObjectMethod", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::CallStaticShortMethod", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::CallStaticStringMethod", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::CallStaticVoidMethod", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::CallStringMethod", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::CallVoidMethod", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::DeleteGlobalRef", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::DeleteLocalRef", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::DetachCurrentThread", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::EnsureLocalCapacity", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::ExceptionClear", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::ExceptionDescribe", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::ExceptionOccurred", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::FatalError", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::FindClass", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::FromBooleanArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::FromByteArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::FromCharArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::FromDoubleArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::FromFloatArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::FromIntArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::FromLongArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::FromObjectArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::FromReflectedField", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::FromReflectedMethod", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::FromShortArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::GetArrayLength", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::GetBooleanArrayElement", StubResultKind::False},
    {"OrbelEngine.AndroidJNI::GetBooleanField", StubResultKind::False},
    {"OrbelEngine.AndroidJNI::GetByteArrayElement", StubResultKind::False},
    {"OrbelEngine.AndroidJNI::GetByteField", StubResultKind::False},
    {"OrbelEngine.AndroidJNI::GetCharArrayElement", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::GetCharField", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::GetDoubleArrayElement", StubResultKind::ZeroDouble},
    {"OrbelEngine.AndroidJNI::GetDoubleField", StubResultKind::ZeroDouble},
    {"OrbelEngine.AndroidJNI::GetFieldID", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::GetFloatArrayElement", StubResultKind::ZeroFloat},
    {"OrbelEngine.AndroidJNI::GetFloatField", StubResultKind::ZeroFloat},
    {"OrbelEngine.AndroidJNI::GetIntArrayElement", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::GetIntField", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::GetLongArrayElement", StubResultKind::Zero64},
    {"OrbelEngine.AndroidJNI::GetLongField", StubResultKind::Zero64},
    {"OrbelEngine.AndroidJNI::GetMethodID", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::GetObjectArrayElement", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::GetObjectClass", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::GetObjectField", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::GetShortArrayElement", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::GetShortField", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::GetStaticBooleanField", StubResultKind::False},
    {"OrbelEngine.AndroidJNI::GetStaticByteField", StubResultKind::False},
    {"OrbelEngine.AndroidJNI::GetStaticCharField", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::GetStaticDoubleField", StubResultKind::ZeroDouble},
    {"OrbelEngine.AndroidJNI::GetStaticFieldID", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::GetStaticFloatField", StubResultKind::ZeroFloat},
    {"OrbelEngine.AndroidJNI::GetStaticIntField", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::GetStaticLongField", StubResultKind::Zero64},
    {"OrbelEngine.AndroidJNI::GetStaticMethodID", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::GetStaticObjectField", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::GetStaticShortField", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::GetStaticStringField", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::GetStringField", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::GetStringUTFChars", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::GetStringUTFLength", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::GetSuperclass", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::GetVersion", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::IsAssignableFrom", StubResultKind::False},
    {"OrbelEngine.AndroidJNI::IsInstanceOf", StubResultKind::False},
    {"OrbelEngine.AndroidJNI::IsSameObject", StubResultKind::False},
    {"OrbelEngine.AndroidJNI::NewBooleanArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::NewByteArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::NewCharArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::NewDoubleArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::NewFloatArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::NewGlobalRef", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::NewIntArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::NewLocalRef", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::NewLongArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::NewObject", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::NewObjectArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::NewShortArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::NewStringUTF", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::PopLocalFrame", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::PushLocalFrame", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::SetBooleanArrayElement", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetBooleanField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetByteArrayElement", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetByteField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetCharArrayElement", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetCharField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetDoubleArrayElement", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetDoubleField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetFloatArrayElement", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetFloatField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetIntArrayElement", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetIntField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetLongArrayElement", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetLongField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetObjectArrayElement", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetObjectField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetShortArrayElement", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetShortField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetStaticBooleanField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetStaticByteField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetStaticCharField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetStaticDoubleField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetStaticFloatField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetStaticIntField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetStaticLongField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetStaticObjectField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetStaticShortField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetStaticStringField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::SetStringField", StubResultKind::Nothing},
    {"OrbelEngine.AndroidJNI::Throw", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::ThrowNew", StubResultKind::Zero32},
    {"OrbelEngine.AndroidJNI::ToBooleanArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::ToByteArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::ToCharArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::ToDoubleArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::ToFloatArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::ToIntArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::ToLongArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::ToObjectArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::ToReflectedField", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::ToReflectedMethod", StubResultKind::Null},
    {"OrbelEngine.AndroidJNI::ToShortArray", StubResultKind::Null},
    {"OrbelEngine.AndroidJNIHelper::CreateJavaProxy", StubResultKind::Null},
    {"OrbelEngine.AndroidJNIHelper::get_debug", StubResultKind::False},
    {"OrbelEngine.AndroidJNIHelper::set_debug", StubResultKind::Nothing},
};
} // namespace absent_feature_bindings_detail

const StubBinding* GetAbsentFeatureStubs(size_t& count)
{
    using namespace absent_feature_bindings_detail;
    count = sizeof(kStubs) / sizeof(kStubs[0]);
    return kStubs;
}

void RegisterAbsentFeatureStubBindings()
{
    using namespace absent_feature_bindings_detail;
    for (const StubBinding& stub : kStubs)
        AddInternalCall(stub.name, kNeutralFunctions[size_t(stub.kind)]);
}
