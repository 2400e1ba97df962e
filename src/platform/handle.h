#pragma once
// Weak object handles: a slot index plus a generation, so a removed object reads as none.
#include <cstddef>
#include <cstdint>

namespace salvo {

class Object;
class Scene;

class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(std::nullptr_t) {}
    ObjectRef(Scene* scene, std::uint32_t slot, std::uint32_t generation)
        : scene_(scene), slot_(slot), generation_(generation) {}

    /// The object, or nullptr once it has been removed.
    Object* get() const;
    Object* operator->() const { return get(); }
    Object& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }

    /// Removed objects compare equal to none and to each other.
    friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.get() == b.get(); }
    friend bool operator==(const ObjectRef& a, std::nullptr_t) { return a.get() == nullptr; }

private:
    friend class Scene;
    Scene* scene_ = nullptr;
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
};

}  // namespace salvo
