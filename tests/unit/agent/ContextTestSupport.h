// ContextTestSupport.h - an in-process delegate with its provider chains in reach, and descriptor readers.
#pragma once

#include "KeyvaneAgentDelegate.h"

#include <TempHome.h>

#include <AE/AEDataModel.h>

#include <string>
#include <vector>

namespace contexttest {

// The real delegate with the fields context creation works on opened up.
class ContextDelegate : public KeyvaneAgentDelegate {
  public:
    using KeyvaneAgentDelegate::mAliasContexProviders;
    using KeyvaneAgentDelegate::mContextDesc;
    using KeyvaneAgentDelegate::mFileManagerFirstReply;
    using KeyvaneAgentDelegate::mTextContexProviders;
};

// Writes a provider script file and puts a record for it in front of the chain (not yet loaded).
ContextScriptInfo* addScript(ContextScriptInfo*& chain, const std::filesystem::path& file,
                             const std::string& name, const std::string& source);

// The descriptor's bytes as stored.
std::vector<UInt8> bytesOf(const AEDesc& desc);
// A typeUnicodeText descriptor's UTF-16 units in host order.
std::u16string unitsOf(const AEDesc& desc);
// The POSIX paths of the aliases in a list, in order ("<not an alias>" for other items).
std::vector<std::string> aliasPathsIn(const AEDesc& list);
// Host-order bytes of UTF-16 units.
std::vector<UInt8> hostBytes(const std::u16string& units);

} // namespace contexttest
