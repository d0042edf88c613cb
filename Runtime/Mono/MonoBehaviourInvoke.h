#pragma once

#include "Runtime/Mono/MonoTypes.h"

class MonoBehaviour;
class Object;

// Script methods called by name later, once or at a fixed rate. Each request is one delayed call of the behaviour
// with InvokeDelayedCallback and the method name (runtime-allocated UTF-8) as its user data; nothing else keeps
// a list. The raising member does not return on failure.

// A repeat rate that is neither 0 nor above 0.00001 raises "Invoke repeat rate has to be larger than 0.00001F)".
void MonoBehaviourInvoke(MonoBehaviour& behaviour, MonoString* methodName, float time, float repeatRate);
// Cancels the behaviour's invokes of exactly that name (case-sensitive), or all of them.
void MonoBehaviourCancelInvoke(MonoBehaviour& behaviour, MonoString* methodName);
void MonoBehaviourCancelAllInvokes(MonoBehaviour& behaviour);
bool MonoBehaviourIsInvoking(MonoBehaviour& behaviour, MonoString* methodName);
bool MonoBehaviourIsInvokingAny(MonoBehaviour& behaviour);

void InvokeDelayedCallback(Object* behaviour, void* methodName);
