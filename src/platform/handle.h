#pragma once
// Weak object handles: a slot index plus a generation, so a removed object reads as none.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace salvo {

class Object;
class Scene;

/// One of a scene's object slots: the object living in it, and how many have lived there before.
struct HandleSlot {
    std::unique_ptr<Object> object;
    std::uint32_t generation = 1;
};

class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(std::nullptr_t) {}
    ObjectRef(const std::vector<HandleSlot>* slots, std::uint32_t slot, std::uint32_t generation)
        : slots_(slots), slot_(slot), generation_(generation) {}

    /// The object, or nullptr once it has been removed. Every handle is read many times a frame.
    Object* get() const {
        if (!slots_ || slot_ >= slots_->size()) return nullptr;
        const HandleSlot& s = (*slots_)[slot_];
        return s.generation == generation_ ? s.object.get() : nullptr;
    }
    Object* operator->() const { return get(); }
    Object& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }

    /// The very same handle: a copy of it, or one made for the same object. Unlike ==, reads neither.
    bool sameHandle(const ObjectRef& o) const {
        return slots_ == o.slots_ && slot_ == o.slot_ && generation_ == o.generation_;
    }

    /// Removed objects compare equal to none and to each other.
    friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.get() == b.get(); }
    friend bool operator==(const ObjectRef& a, std::nullptr_t) { return a.get() == nullptr; }

private:
    friend class Scene;
    const std::vector<HandleSlot>* slots_ = nullptr;
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
};

}  // namespace salvo
