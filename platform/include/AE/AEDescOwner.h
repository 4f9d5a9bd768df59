/* AEDescOwner.h - a C++ holder that owns one Apple-event descriptor and disposes of it when it goes.
 *
 * Ownership: adoptDesc() takes over a descriptor the caller owns (one filled in by an AECreate...,
 * AEGet...Desc, AECoerce... call); release() hands it back. For calls that fill in a descriptor through
 * an out-parameter, pass initializeInto(): the holder must be empty then, since such calls treat their
 * result as uninitialised and would otherwise leak what it held. */
#ifndef MACPLATFORM_AE_AEDESCOWNER_H
#define MACPLATFORM_AE_AEDESCOWNER_H

#ifdef __cplusplus

#include <AE/AEDataModel.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

class AEDescOwner {
  public:
    AEDescOwner() = default;
    AEDescOwner(AEDescOwner&& other) noexcept : m_desc(std::exchange(other.m_desc, nullDesc())) {}
    AEDescOwner& operator=(AEDescOwner&& other) noexcept {
        AEDescOwner moved(std::move(other));
        std::swap(m_desc, moved.m_desc);
        return *this;
    }
    AEDescOwner(const AEDescOwner&) = delete;
    AEDescOwner& operator=(const AEDescOwner&) = delete;
    ~AEDescOwner() { AEDisposeDesc(&m_desc); }

    const AEDesc* get() const { return &m_desc; }
    AEDesc* get() { return &m_desc; }
    DescType type() const { return m_desc.descriptorType; }
    bool hasData() const { return m_desc.dataHandle != nullptr; }
    // True when the holder owns anything but the null descriptor.
    explicit operator bool() const { return !isNull(m_desc); }

    // For calls that fill in a descriptor: `AECreateList(..., holder.initializeInto())`.
    // Stops the process if the holder still owns a descriptor: that is a leak in the calling code.
    AEDesc* initializeInto() {
        if (!isNull(m_desc)) {
            std::fputs("AEDescOwner::initializeInto: the holder still owns a descriptor\n", stderr);
            std::abort();
        }
        return &m_desc;
    }

    // Gives up ownership: the caller now disposes of the descriptor.
    [[nodiscard]] AEDesc release() { return std::exchange(m_desc, nullDesc()); }

    // Disposes of the descriptor held, leaving the null descriptor.
    void reset() { AEDisposeDesc(&m_desc); }

    // Replaces the descriptor held with one the caller owns.
    void adopt(const AEDesc& desc) {
        reset();
        m_desc = desc;
    }

  private:
    static AEDesc nullDesc() { return AEDesc{typeNull, nullptr}; }
    static bool isNull(const AEDesc& desc) { return desc.descriptorType == typeNull && !desc.dataHandle; }

    AEDesc m_desc = nullDesc();
};

// Takes over a descriptor the caller owns.
[[nodiscard]] inline AEDescOwner adoptDesc(const AEDesc& desc) {
    AEDescOwner owner;
    owner.adopt(desc);
    return owner;
}

#endif

#endif
