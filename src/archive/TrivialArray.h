#ifndef PELMATIC_ARCHIVE_TRIVIALARRAY_H
#define PELMATIC_ARCHIVE_TRIVIALARRAY_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace pelmatic::archive {

/// A growable array of trivially copyable elements whose storage grows with realloc. Where the C
/// library moves a large block by remapping its pages (glibc does), growing touches no memory but
/// the elements written: a vector touches each buffer it outgrows in full, once to fill it and once
/// to copy it into the next. Elements past size() are not initialised.
template <typename T>
class TrivialArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    using value_type = T;

    TrivialArray() noexcept = default;
    TrivialArray(const TrivialArray& other) : TrivialArray() { *this = other; }
    TrivialArray(TrivialArray&& other) noexcept { swap(other); }
    ~TrivialArray() { std::free(m_data); }

    TrivialArray& operator=(const TrivialArray& other)
    {
        if (this != &other) {
            clear();
            reserve(other.m_size);
            if (other.m_size != 0)
                std::memcpy(m_data, other.m_data, other.m_size * sizeof(T));
            m_size = other.m_size;
        }
        return *this;
    }
    TrivialArray& operator=(TrivialArray&& other) noexcept
    {
        TrivialArray(std::move(other)).swap(*this);
        return *this;
    }

    std::size_t size() const noexcept { return m_size; }
    std::size_t capacity() const noexcept { return m_capacity; }
    bool empty() const noexcept { return m_size == 0; }
    T* begin() noexcept { return m_data; }
    T* end() noexcept { return m_data + m_size; }
    const T* begin() const noexcept { return m_data; }
    const T* end() const noexcept { return m_data + m_size; }
    T& operator[](std::size_t i) noexcept { return m_data[i]; }
    const T& operator[](std::size_t i) const noexcept { return m_data[i]; }

    /// Makes room for `count` elements in all; throws std::bad_alloc or std::length_error when
    /// there is none, leaving the array as it was.
    void reserve(std::size_t count)
    {
        if (count <= m_capacity)
            return;
        if (count > SIZE_MAX / sizeof(T))
            throw std::length_error("TrivialArray: too many elements");
        void* grown = std::realloc(m_data, count * sizeof(T));
        if (grown == nullptr)
            throw std::bad_alloc();
        m_data = static_cast<T*>(grown);
        m_capacity = count;
    }
    /// Appends an element, doubling the storage when it is full.
    void push_back(const T& value)
    {
        if (m_size == m_capacity)
            reserve(m_capacity == 0 ? 16 : 2 * m_capacity);
        m_data[m_size++] = value;
    }
    /// Removes every element; the storage is kept.
    void clear() noexcept { m_size = 0; }
    void swap(TrivialArray& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace pelmatic::archive

#endif
