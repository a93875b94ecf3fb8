#pragma once

#include "failure/Failure.h"

#include <QtGlobal>

#include <optional>
#include <utility>

// What a routine that can fail returns: its value, or the Failure that says why there is
// none. A caller tests it before it reads the value:
//
//     const Result<QDate> day = dayOf(text);
//     if (!day)
//         return day.failure();
//     use(*day);
//
// Reading the value of a failed result is a programming fault and ends the program.
template <typename T>
class [[nodiscard]] Result
{
public:
    Result(T value)
        : m_value(std::move(value))
    {
    }
    Result(Failure failure)
        : m_failure(std::move(failure))
    {
        if (!m_failure.failed())
            m_failure.kind = Failure::Kind::Other;
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    // Empty (kind None) when the result holds a value.
    const Failure &failure() const { return m_failure; }

    T &value() &
    {
        check();
        return *m_value;
    }
    const T &value() const &
    {
        check();
        return *m_value;
    }
    T &&value() &&
    {
        check();
        return std::move(*m_value);
    }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T &&operator*() && { return std::move(*this).value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    T valueOr(T fallback) const & { return m_value ? *m_value : std::move(fallback); }
    T valueOr(T fallback) && { return m_value ? std::move(*m_value) : std::move(fallback); }

private:
    void check() const
    {
        if (!m_value)
            qFatal("a failed result was read: %s", qUtf8Printable(m_failure.reason));
    }

    std::optional<T> m_value;
    Failure m_failure;
};

// A routine that can fail and has no value to give: default-constructed, it succeeded.
template <>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure)
        : m_failure(std::move(failure))
    {
        if (!m_failure.failed())
            m_failure.kind = Failure::Kind::Other;
    }

    bool ok() const { return !m_failure.failed(); }
    explicit operator bool() const { return ok(); }
    const Failure &failure() const { return m_failure; }

private:
    Failure m_failure;
};
