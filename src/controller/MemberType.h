#pragma once
// The kind of one namespace member written by a single-member PATCH: the
// member is read from the document with the getter of its kind and written
// into the body with the matching setter. Int (1) reads the stored 64-bit
// value as int (one beyond int is not read, so not sent); LongLong (4)
// carries it whole.
enum class MemberType {
    Bool = 0,
    Int = 1,
    Double = 2,
    String = 3,
    LongLong = 4,
    Child = 5,       // one child object
    ChildList = 6,   // a list of child objects
};
