// A table of host resources named by 32-bit numbers, so that an object's hidden slot (one Var)
// can stand for a host object whose address is wider than 32 bits. Number 0 is never given out
// and means "none".
#pragma once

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

    // Number of resources filed.
    size_t size() const { return items_.size() - free_.size(); }

  private:
    std::vector<T *> items_;
    std::vector<uint32_t> free_;
};
