#pragma once
// CRegisterHelper<T>: one static object per registered record class enters a
// prototype of the class into the registry before main.
//
// KAVO_REGISTER_HINTENT_CLASS(T), in T's source file, defines that object
// (_member_T) and an anchor symbol kavoRegistered_T. A static library whose
// object file holds the registration is otherwise dropped by the linker when
// nothing else in it is referenced; its CMake target names the anchor with
// kavo_keep_registered(<library> T) so every program that links it keeps it.
#include "CHIntent.h"

template <class T>
class CRegisterHelper
{
public:
    explicit CRegisterHelper(const QString& name) : m_prototype(new HSharedPtr(new T()))
    {
        CHIntent::registerClass(name, *m_prototype);
    }
    ~CRegisterHelper() { delete m_prototype; }
    CRegisterHelper(const CRegisterHelper&) = delete;
    CRegisterHelper& operator=(const CRegisterHelper&) = delete;

private:
    HSharedPtr* m_prototype; // this object's reference to the prototype; the registry keeps its own
};

#define KAVO_REGISTER_HINTENT_CLASS(Class)                                      \
    extern "C" {                                                                \
    extern const int kavoRegistered_##Class;                                    \
    const int kavoRegistered_##Class = 1;                                       \
    }                                                                           \
    static CRegisterHelper<Class> _member_##Class(QStringLiteral(#Class))
