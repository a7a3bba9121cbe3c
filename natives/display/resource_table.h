// A table of host resources named by 32-bit numbers, so that an object's hidden slot (one Var)
// can stand for a host object whose address is wider than 32 bits. Number 0 is never given out
// and means "none".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename T>
class ResourceTable {
  public:
    // Files `resource` and returns its number (at least 1); 0 when `resource` is null.
    uint32_t add(T *resource) {
        if (!resource) return 0;
        if (!free_.empty()) {
            uint32_t index = free_.back();
            free_.pop_back();
            items_[index] = resource;
            return index + 1;
        }
        items_.push_back(resource);
        return static_cast<uint32_t>(items_.size());
    }

    // The resource of `number`, or null for 0 and for numbers that name nothing.
    T *get(uint32_t number) const {
        if (number == 0 || number > items_.size()) return nullptr;
        return items_[number - 1];
    }

    // Forgets `number` and returns its resource (null when it named nothing); the caller
    // releases the resource.
    T *take(uint32_t number) {
        T *resource = get(number);
        if (resource) {
            items_[number - 1] = nullptr;
            free_.push_back(number - 1);
        }
        return resource;
    }

    // Files `resource` under `number` (at least 1), as a resumed run puts back what a suspended
    // one held; false when the number is taken or not a usable number. Numbers passed over stay
    // free for add.
    bool put(uint32_t number, T *resource) {
        if (!resource || number == 0 || number > kMaxNumber) return false;
        if (number <= items_.size() && items_[number - 1]) return false;
        while (items_.size() < number) {
            free_.push_back(static_cast<uint32_t>(items_.size()));
            items_.push_back(nullptr);
        }
        items_[number - 1] = resource;
        for (size_t i = 0; i < free_.size(); i++) {
            if (free_[i] == number - 1) {
                free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        return true;
    }

    // Calls f(number, resource) for every resource filed, in number order.
    template <typename F>
    void forEach(F f) const {
        for (size_t i = 0; i < items_.size(); i++) {
            if (items_[i]) f(static_cast<uint32_t>(i + 1), items_[i]);
        }
    }

    // Number of resources filed.
    size_t size() const { return items_.size() - free_.size(); }

    // The largest number put accepts: a table never grows past what a run could have filed.
    static constexpr uint32_t kMaxNumber = 1u << 20;

  private:
    std::vector<T *> items_;
    std::vector<uint32_t> free_;
};
