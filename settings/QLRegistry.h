// Holder of one registry key. This platform has no registry: the holder stays empty (no key), and
// nothing in the program depends on the key being open.
#pragma once

#include <cstdint>

#include "base/crtdbg.h"

class CQLRegistry : public TrackedObject {
  public:
    enum class Root { LocalMachine, CurrentUser };
    enum class Mode { Create, Open };

    CQLRegistry(Root root, const char* path, Mode mode);
    virtual ~CQLRegistry();

    CQLRegistry(const CQLRegistry&) = delete;
    CQLRegistry& operator=(const CQLRegistry&) = delete;

    bool IsOpen() const { return key_ != nullptr; }
    // What creating the key reported (new or existing); 0 when it was opened or not created.
    uint32_t Disposition() const { return disposition_; }

  private:
    void* key_ = nullptr;
    uint32_t disposition_ = 0;
};
