#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dynlib/DynamicLibrary.h"
#include "stampwell/backends/IKeyOwner.h"
#include "stampwell/backends/pkcs11/SealObjectTemplates.h"

namespace stampwell {

// The PKCS#11 route of KeyKinds 1, 4, 5 and 6, and the token queries of every
// kind. Holds the library, its function list, the slot list and the session.
class Pkcs11MainRoute {
public:
    explicit Pkcs11MainRoute(IKeyOwner& owner) : owner_(owner) {}
    ~Pkcs11MainRoute();
    Pkcs11MainRoute(const Pkcs11MainRoute&) = delete;
    Pkcs11MainRoute& operator=(const Pkcs11MainRoute&) = delete;

    // The modules tried for a KeyKind, in order; empty for kinds with none.
    static std::vector<const char*> librariesFor(int keyKind);

    int loadLibrary(int keyKind);
    int unloadLibrary();
    int open(int keyKind);
    int login(const char* password);
    int close();
    int readData(int keyKind);
    int writeData(int keyKind, std::span<const std::uint8_t> container);
    int deleteAll();
    int getFreeSize();
    std::optional<std::string> slotDescription(int keyKind);
    std::optional<std::string> tokenModel(int keyKind);
    std::optional<std::string> tokenSerialNumber(int keyKind);
    int countDataObjects(int keyKind);

private:
    int bind();
    void finalize();
    void closeSession();
    // Token information of the first slot holding a token, listed afresh.
    std::optional<CK_TOKEN_INFO> firstTokenInfo(int keyKind);
    // This system's objects among every data object; 1 or the search's failure code.
    int findOwnObjects(TokenFlagSize tokenFlag, std::vector<CK_OBJECT_HANDLE>& own);
    // The new container object; 1, 1030 or 1031.
    int createContainerObject(int keyKind, std::span<const std::uint8_t> container,
                              CK_OBJECT_HANDLE& object);
    // False when the token keeps the object; the failure is printed.
    bool destroyObject(CK_OBJECT_HANDLE object);
    void destroyObjects(const std::vector<CK_OBJECT_HANDLE>& objects);
    // Destroys the objects a new container replaces; false as soon as one
    // that may hold a container stays on the token.
    bool replaceEarlier(const std::vector<CK_OBJECT_HANDLE>& earlier);
    // Destroys what a write added, leaving the earlier objects.
    void takeBack(TokenFlagSize tokenFlag, const std::vector<CK_OBJECT_HANDLE>& earlier,
                  CK_OBJECT_HANDLE created);

    IKeyOwner& owner_;
    platform::DynamicLibrary library_;
    CK_FUNCTION_LIST_PTR functions_ = nullptr;
    std::vector<CK_SLOT_ID> slots_;
    std::vector<char> label_;
    CK_SESSION_HANDLE session_ = CK_INVALID_HANDLE;
};

}  // namespace stampwell
