// DataTypeFactory: the one cached accessor of each type code 2 to 8; created on first request,
// kept until the program ends.
//
// Threads: any; a mutex guards the cache.
#pragma once

class IType;

class DataTypeFactory {
public:
    // nullptr for any code outside 2 to 8. Never delete the accessor.
    static IType* getType(int dataType);
};
