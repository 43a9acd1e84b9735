// Singleton<T>: one process-wide T, created on the first getInstance() call from any thread
// (the function-local static makes the creation thread-safe), with no QObject parent, and
// destroyed at process exit. T derives from Singleton<T> and has a constructor taking the parent.
#pragma once

template <class T>
class Singleton {
public:
    virtual ~Singleton() = default;

    static T& getInstance() {
        static T instance(nullptr);
        return instance;
    }
};
