// The Reg* calls over the SQLite store: key handles, access rights, read-only
// stores and hives, buffer rules, and the expansion of environment references.
#include "platform/registry/Registry.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegistryStore.h"

namespace platform {
namespace {

using registry_detail::FoldCase;
using registry_detail::Hive;
using registry_detail::KeyId;
using registry_detail::Store;
using registry_detail::StoredValue;

// Standard rights that have no KEY_ name here. KEY_ALL_ACCESS (0xF003F) contains all three, and
// KEY_READ and KEY_WRITE both contain kReadControl.
constexpr REGSAM kReadControl = 0x20000;
constexpr REGSAM kWriteDac = 0x40000;
constexpr REGSAM kWriteOwner = 0x80000;
constexpr REGSAM kWow64Views = 0x0300;
// Rights that would let a handle change the key or its values.
constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | KEY_DELETE | kWriteDac | kWriteOwner;

// Handles count up in steps of four, as the system's handles do, and stay far
// below the predefined roots.
constexpr HKEY kFirstHandle = 0x100;
// The last value handed out before the count goes back to kFirstHandle. It is below 0x80000000, so
// a handle can never be mistaken for a predefined root.
constexpr HKEY kLastHandle = 0x7FFFFF00;

// What a handle stands for. The id means something only within its own store, so the two must be
// copied together. The shared pointer keeps that store alive after CurrentStore has moved on to
// another one.
struct KeyReference {
    std::shared_ptr<Store> store;
    KeyId id = 0;
    REGSAM access = 0;
    Hive hive = Hive::LocalMachine;
    // Inside HKLM\SOFTWARE\Classes, the keys that HKEY_CLASSES_ROOT shows.
    bool inClasses = false;
};

// The table behind every call. The functions that read or change it do so with gate held; the
// helpers that take a RegistryState expect their caller to hold it. nextHandle moves on past
// closed handles, so a number just closed does not soon come back as some other key.
struct RegistryState {
    std::mutex gate;
    std::shared_ptr<Store> current;
    std::map<HKEY, KeyReference> handles;
    HKEY nextHandle = kFirstHandle;
};

// Never destroyed: a key closed from some other object's destructor at exit
// still finds the table of handles. Every write is committed already.
RegistryState& State() {
    static RegistryState* state = new RegistryState();
    return *state;
}

std::string StorePath() {
    // An empty TAMRIX_REGISTRY counts as unset.
    if (const char* path = std::getenv("TAMRIX_REGISTRY"); path != nullptr && path[0] != '\0') {
        return path;
    }
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is passed over: "data" falls through to the home folder, while
    // "/data" gives /data/tamrix/registry.sqlite3.
    if (data != nullptr && data[0] == '/') return std::string(data) + "/tamrix/registry.sqlite3";
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] != '\0') {
        // The password database is asked only when HOME is unset or empty. When that gives no
        // folder either, the path returned is empty and goes to Store::Open as it is.
        home = variable;
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr) {
        home = entry->pw_dir != nullptr ? entry->pw_dir : "";
    }
    if (home.empty()) return std::string();
    return home + "/.local/share/tamrix/registry.sqlite3";
}

// The store that TAMRIX_REGISTRY names now; reopened when the setting, the
// file or the store's permission to write has changed since the last call.
const std::shared_ptr<Store>& CurrentStore(RegistryState& state) {
    const std::string path = StorePath();
    // The null test must come first, since the other two read through the pointer. Dropping the
    // old store before opening the next means the two are not both held here; handles opened
    // earlier still hold theirs. Callers use the result without a null test and ask Unavailable()
    // instead, so Open has to return an object even when the file cannot be opened.
    if (!state.current || state.current->path() != path || !state.current->StillCurrent()) {
        state.current.reset();
        state.current = Store::Open(path);
    }
    return state.current;
}

bool IsPredefined(HKEY key) {
    // The whole range counts, including 0x80000004, which the header does not name.
    return key >= 0x80000000u && key <= 0x80000006u;
}

// Turns a root or an open handle into a KeyReference; the gate must be held. A root is looked up
// in the current store on each call, so it follows a changed TAMRIX_REGISTRY at once. On failure
// the reference may be partly filled and must not be used.
LONG Resolve(RegistryState& state, HKEY key, KeyReference* reference) {
    Hive hive;
    switch (key) {
        case HKEY_LOCAL_MACHINE:
            hive = Hive::LocalMachine;
            break;
        case HKEY_CURRENT_USER:
            hive = Hive::CurrentUser;
            break;
        case HKEY_USERS:
            hive = Hive::Users;
            break;
        case HKEY_CURRENT_CONFIG:
            hive = Hive::CurrentConfig;
            break;
        case HKEY_DYN_DATA:
            hive = Hive::DynData;
            break;
        case HKEY_CLASSES_ROOT: {
            // This root is a key inside the local machine hive, so it keeps that hive and is
            // marked inClasses; HiveReadOnly then applies the settings for both. An id of 0 means
            // the store has no such key.
            reference->store = CurrentStore(state);
            if (reference->store->Unavailable()) return ERROR_CANTREAD;
            reference->id = reference->store->ClassesKey();
            reference->access = KEY_ALL_ACCESS;
            reference->hive = Hive::LocalMachine;
            reference->inClasses = true;
            return reference->id != 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        }
        default: {
            // A handle brings the store it was opened on, even when the current store is another
            // by now. It also brings the rights fixed at opening.
            const auto found = state.handles.find(key);
            if (found == state.handles.end()) return ERROR_INVALID_HANDLE;
            *reference = found->second;
            return ERROR_SUCCESS;
        }
    }
    reference->store = CurrentStore(state);
    // No handle may stay bound to a store that could not be opened this time.
    if (reference->store->Unavailable()) return ERROR_CANTREAD;
    reference->id = reference->store->RootKey(hive);
    // A root has every right by itself; whether it can be written is left to MayWrite, which looks
    // at the store and the hive.
    reference->access = KEY_ALL_ACCESS;
    reference->hive = hive;
    reference->inClasses = false;
    return ERROR_SUCCESS;
}

// TAMRIX_REGISTRY_READONLY_HIVES, read anew on each call.
bool HiveListedReadOnly(std::string_view shortName, std::string_view longName) {
    const char* setting = std::getenv("TAMRIX_REGISTRY_READONLY_HIVES");
    if (setting == nullptr) return false;
    std::string_view rest(setting);
    // Takes one item off the list per round. With "HKCU, hklm" the first item is "HKCU" and rest
    // becomes " hklm"; the second has no comma, so it is the whole remainder, trimmed to "hklm",
    // and rest becomes empty, which ends the loop. Empty items, as in "HKCU,,HKU", match neither
    // name.
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        const std::string folded = FoldCase(item);
        if (folded == FoldCase(shortName) || folded == FoldCase(longName)) return true;
    }
    return false;
}

bool HiveReadOnly(const KeyReference& reference) {
    // A key under the classes key is read-only when either HKCR or HKLM is listed. Listing HKCR
    // alone leaves the rest of HKLM writable, because the switch below asks only about the hive
    // itself.
    if (reference.inClasses && HiveListedReadOnly("HKCR", "HKEY_CLASSES_ROOT")) return true;
    switch (reference.hive) {
        case Hive::LocalMachine:
            return HiveListedReadOnly("HKLM", "HKEY_LOCAL_MACHINE");
        case Hive::CurrentUser:
            return HiveListedReadOnly("HKCU", "HKEY_CURRENT_USER");
        case Hive::Users:
            return HiveListedReadOnly("HKU", "HKEY_USERS");
        case Hive::CurrentConfig:
            return HiveListedReadOnly("HKCC", "HKEY_CURRENT_CONFIG");
        case Hive::DynData:
            return HiveListedReadOnly("HKDD", "HKEY_DYN_DATA");
    }
    return false;
}

// Asked when a handle is opened and again at each write, because the setting and the store can
// change in between. A handle opened with write rights is therefore refused once its hive is
// listed as read-only.
bool MayWrite(const KeyReference& reference) {
    return reference.store->Writable() && !HiveReadOnly(reference);
}

// The rights that a requested mask stands for; the generic rights and
// MAXIMUM_ALLOWED become key rights, and the 32/64-bit view flags mean nothing
// here.
REGSAM GrantedRights(REGSAM requested, bool writable) {
    // The generic bits are removed first and then replaced by the key rights they stand for:
    // GENERIC_READ with KEY_SET_VALUE becomes 0x20019 | 0x0002 = 0x2001B. Only MAXIMUM_ALLOWED
    // adapts to a key that cannot be written; the other requests keep their write bits, and the
    // caller refuses them.
    REGSAM rights =
        requested & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED | kWow64Views);
    if (requested & GENERIC_READ) rights |= KEY_READ;
    if (requested & GENERIC_WRITE) rights |= KEY_WRITE;
    if (requested & GENERIC_ALL) rights |= KEY_ALL_ACCESS;
    if (requested & MAXIMUM_ALLOWED)
        rights |= writable ? KEY_ALL_ACCESS : (KEY_READ | kReadControl);
    return rights;
}

// Splits at "\" into views of the caller's text, so subKey must outlive the components. No text
// gives no components, which means the key itself. One trailing "\" is dropped: "A\B\" gives A and
// B. A leading "\" or an empty component, as in "A\\B", is a bad path, and components may then
// hold the parts before it.
LONG SplitKeyPath(const char* subKey, std::vector<std::string_view>* components) {
    components->clear();
    if (subKey == nullptr || subKey[0] == '\0') return ERROR_SUCCESS;
    std::string_view path(subKey);
    if (path.front() == '\\') return ERROR_BAD_PATHNAME;
    if (path.back() == '\\') path.remove_suffix(1);
    while (true) {
        const std::size_t separator = path.find('\\');
        const std::string_view component = path.substr(0, separator);
        if (component.empty()) return ERROR_BAD_PATHNAME;
        components->push_back(component);
        if (separator == std::string_view::npos) break;
        path.remove_prefix(separator + 1);
    }
    return ERROR_SUCCESS;
}

// Follows an existing path below reference; on success reference names the
// key found (its rights are left for the caller to set).
LONG Walk(KeyReference* reference, const std::vector<std::string_view>& components) {
    // Each step moves reference one key down, so after a failure it names the deepest key that was
    // found. CreateKey depends on this. inClasses is only ever set here, never cleared, since the
    // path leads only downwards.
    for (std::string_view component : components) {
        KeyId child = 0;
        const LONG result = reference->store->FindChild(reference->id, component, &child);
        if (result != ERROR_SUCCESS) return result;
        reference->id = child;
        if (child == reference->store->ClassesKey()) reference->inClasses = true;
    }
    return ERROR_SUCCESS;
}

LONG AddHandle(RegistryState& state, const KeyReference& reference, HKEY* result) {
    // There is one more handle number between the two bounds than this limit allows, so the search
    // below always finds a free one and ends.
    if (state.handles.size() >= (kLastHandle - kFirstHandle) / 4) return ERROR_OUTOFMEMORY;
    // Needed once the count has wrapped round and meets handles that are still open. Numbers start
    // at 0x100, so 0, which the callers store in *result on failure, is never a handle.
    while (state.handles.count(state.nextHandle) != 0) {
        state.nextHandle = state.nextHandle >= kLastHandle ? kFirstHandle : state.nextHandle + 4;
    }
    const HKEY handle = state.nextHandle;
    state.nextHandle = state.nextHandle >= kLastHandle ? kFirstHandle : state.nextHandle + 4;
    state.handles.emplace(handle, reference);
    *result = handle;
    return ERROR_SUCCESS;
}

// A null name means the default value, whose name is empty.
std::string_view NameOrDefault(const char* name) {
    return name == nullptr ? std::string_view() : std::string_view(name);
}

}  // namespace

// Finds the key, settles the rights and only then adds a handle, so a failed open leaves nothing
// to close. *result is 0 on each failure after the null check.
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD /*options*/, REGSAM access, HKEY* result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = 0;
    RegistryState& state = State();
    std::lock_guard lock(state.gate);
    // Made after the lock is taken and destroyed before it is released, here and in the other
    // calls, so the wait for the gate comes before it.
    const registry_detail::CallDeadline deadline;
    KeyReference reference;
    LONG status = Resolve(state, key, &reference);
    if (status != ERROR_SUCCESS) return status;
    std::vector<std::string_view> components;
    status = SplitKeyPath(subKey, &components);
    if (status != ERROR_SUCCESS) return status;
    status = Walk(&reference, components);
    if (status != ERROR_SUCCESS) return status;

    // The new rights come from the requested mask, not from those of the handle passed in. They
    // are judged at the key reached, because the walk may have entered the classes key.
    const bool writable = MayWrite(reference);
    reference.access = GrantedRights(access, writable);
    // On a read-only hive KEY_ALL_ACCESS is refused here, while MAXIMUM_ALLOWED has become read
    // rights and passes.
    if ((reference.access & kWriteRights) != 0 && !writable) return ERROR_ACCESS_DENIED;
    return AddHandle(state, reference, result);
}

namespace {

// Opens the key when the whole path exists and otherwise creates what is missing. The public call
// wraps it to change one error code on every way out.
LONG CreateKey(HKEY key, const char* subKey, REGSAM access, HKEY* result, DWORD* disposition) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = 0;
    RegistryState& state = State();
    std::lock_guard lock(state.gate);
    const registry_detail::CallDeadline deadline;
    KeyReference parent;
    LONG status = Resolve(state, key, &parent);
    if (status != ERROR_SUCCESS) return status;
    std::vector<std::string_view> components;
    status = SplitKeyPath(subKey, &components);
    if (status != ERROR_SUCCESS) return status;

    // Walk changes its argument, so it gets a copy: parent is still needed for its rights and as
    // the starting point of CreatePath.
    KeyReference reference = parent;
    bool created = false;
    status = Walk(&reference, components);
    if (status == ERROR_FILE_NOT_FOUND) {
        // Creating a key needs the right to add sub keys to the key given, and
        // a store and hive that take writes where the new keys would go (the
        // walk stopped at the deepest key that exists).
        if ((parent.access & KEY_CREATE_SUB_KEY) == 0 || !MayWrite(reference)) {
            return ERROR_ACCESS_DENIED;
        }
        std::vector<KeyId> keys;
        // The path is handed over whole, starting from parent and not from where the walk stopped.
        // It has at least one component here, as an empty path cannot fail in Walk.
        status = parent.store->CreatePath(parent.id, components, &keys, &created);
        if (status != ERROR_SUCCESS) return status;
        reference = parent;
        // The walk ended early, so the ids are checked again for the classes key. Starting from
        // HKLM, "SOFTWARE\Classes\x" has to end up marked inClasses.
        for (KeyId id : keys) {
            if (id == reference.store->ClassesKey()) reference.inClasses = true;
        }
        reference.id = keys.back();
    } else if (status != ERROR_SUCCESS) {
        return status;
    }

    // The rights of the new handle are a separate matter from the right to create: the parent
    // needs KEY_CREATE_SUB_KEY, but the caller may ask for a handle that only reads. A key that
    // already existed comes straight here without needing that right.
    const bool writable = MayWrite(reference);
    reference.access = GrantedRights(access, writable);
    if ((reference.access & kWriteRights) != 0 && !writable) return ERROR_ACCESS_DENIED;
    status = AddHandle(state, reference, result);
    if (status == ERROR_SUCCESS && disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return status;
}

}  // namespace

// Creating a key is a write: a store that cannot be read just now answers with
// the write error.
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD /*reserved*/, const char* /*keyClass*/,
                    DWORD /*options*/, REGSAM access, const void* /*security*/, HKEY* result,
                    DWORD* disposition) {
    // The change covers CANTREAD from any step, including a store that Resolve found unavailable.
    // Other codes pass through.
    const LONG status = CreateKey(key, subKey, access, result, disposition);
    return status == ERROR_CANTREAD ? ERROR_CANTWRITE : status;
}

LONG RegCloseKey(HKEY key) {
    // Roots are not in the table, so closing one does nothing and succeeds.
    if (IsPredefined(key)) return ERROR_SUCCESS;
    RegistryState& state = State();
    std::lock_guard lock(state.gate);
    const registry_detail::CallDeadline deadline;
    // A second close of the same handle finds nothing to erase and reports an invalid handle.
    // Erasing the last handle on a store that is no longer current also lets go of that store.
    return state.handles.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Reads the value into a local copy first and then applies the buffer rules, so data is either
// filled completely or left untouched.
LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* dataSize) {
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    RegistryState& state = State();
    std::lock_guard lock(state.gate);
    const registry_detail::CallDeadline deadline;
    KeyReference reference;
    LONG status = Resolve(state, key, &reference);
    if (status != ERROR_SUCCESS) return status;
    if ((reference.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;

    StoredValue value;
    status = reference.store->QueryValue(reference.id, NameOrDefault(valueName), &value);
    if (status != ERROR_SUCCESS) return status;
    // The type is stored before the size is checked, so the caller gets it with ERROR_MORE_DATA
    // too. For a value of 4 bytes and *dataSize of 2, *type is set, *dataSize becomes 4 and data
    // stays as it was.
    if (type != nullptr) *type = value.type;
    const auto size = static_cast<DWORD>(value.data.size());
    if (dataSize == nullptr) return ERROR_SUCCESS;
    if (data != nullptr) {
        if (*dataSize < size) {
            *dataSize = size;
            return ERROR_MORE_DATA;
        }
        std::copy(value.data.begin(), value.data.end(), data);
    }
    *dataSize = size;
    return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved,
                  DWORD* type, BYTE* data, DWORD* dataSize) {
    if (name == nullptr || nameLength == nullptr || reserved != nullptr ||
        (data != nullptr && dataSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    RegistryState& state = State();
    std::lock_guard lock(state.gate);
    const registry_detail::CallDeadline deadline;
    KeyReference reference;
    LONG status = Resolve(state, key, &reference);
    if (status != ERROR_SUCCESS) return status;
    if ((reference.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;

    StoredValue value;
    status = reference.store->ValueAt(reference.id, index, &value);
    if (status != ERROR_SUCCESS) return status;
    // The name needs room for its NUL: "Path" has 4 characters, so *nameLength must be at least 5.
    // When it is too small, *nameLength is left as it was.
    if (value.name.size() >= *nameLength) return ERROR_MORE_DATA;
    const auto size = static_cast<DWORD>(value.data.size());
    // Both sizes are checked before anything is copied, so a call that fails for lack of room
    // leaves name, type and data unchanged. Only *dataSize is updated, with the bytes needed.
    if (data != nullptr && *dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, value.name.c_str(), value.name.size() + 1);
    *nameLength = static_cast<DWORD>(value.name.size());
    if (type != nullptr) *type = value.type;
    if (data != nullptr) std::copy(value.data.begin(), value.data.end(), data);
    if (dataSize != nullptr) *dataSize = size;
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, const char* valueName, DWORD /*reserved*/, DWORD type,
                   const BYTE* data, DWORD dataSize) {
    // A null pointer is accepted for an empty value only.
    if (data == nullptr && dataSize != 0) return ERROR_NOACCESS;
    RegistryState& state = State();
    std::lock_guard lock(state.gate);
    const registry_detail::CallDeadline deadline;
    KeyReference reference;
    const LONG status = Resolve(state, key, &reference);
    if (status != ERROR_SUCCESS) return status;
    // Two separate conditions: the right this handle was given at opening, and whether the store
    // and hive take writes now. A root passes the first each time, so for it the second decides.
    if ((reference.access & KEY_SET_VALUE) == 0 || !MayWrite(reference)) {
        return ERROR_ACCESS_DENIED;
    }
    return reference.store->SetValue(reference.id, NameOrDefault(valueName), type, data, dataSize);
}

LONG RegDeleteValue(HKEY key, const char* valueName) {
    RegistryState& state = State();
    std::lock_guard lock(state.gate);
    const registry_detail::CallDeadline deadline;
    KeyReference reference;
    const LONG status = Resolve(state, key, &reference);
    if (status != ERROR_SUCCESS) return status;
    // Deleting a value takes the same right as setting one, since both change the key's values.
    if ((reference.access & KEY_SET_VALUE) == 0 || !MayWrite(reference)) {
        return ERROR_ACCESS_DENIED;
    }
    return reference.store->DeleteValue(reference.id, NameOrDefault(valueName));
}

LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD nameSize) {
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    RegistryState& state = State();
    std::lock_guard lock(state.gate);
    const registry_detail::CallDeadline deadline;
    KeyReference reference;
    LONG status = Resolve(state, key, &reference);
    if (status != ERROR_SUCCESS) return status;
    if ((reference.access & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
    std::string child;
    status = reference.store->ChildAt(reference.id, index, &child);
    if (status != ERROR_SUCCESS) return status;
    // nameSize is passed by value, so the caller is not told the length needed and has to retry
    // with a larger buffer. A size of 0 always ends here.
    if (child.size() >= nameSize) return ERROR_MORE_DATA;
    std::memcpy(name, child.c_str(), child.size() + 1);
    return ERROR_SUCCESS;
}

// Here *valueSize counts the NUL both on the way in and on the way out, unlike *nameLength in
// RegEnumValue. It is signed, so a negative size is refused before it is compared with anything.
LONG RegQueryValue(HKEY key, const char* subKey, char* value, LONG* valueSize) {
    if ((value != nullptr && valueSize == nullptr) || (valueSize != nullptr && *valueSize < 0)) {
        return ERROR_INVALID_PARAMETER;
    }
    RegistryState& state = State();
    std::lock_guard lock(state.gate);
    const registry_detail::CallDeadline deadline;
    KeyReference reference;
    LONG status = Resolve(state, key, &reference);
    if (status != ERROR_SUCCESS) return status;
    std::vector<std::string_view> components;
    status = SplitKeyPath(subKey, &components);
    if (status != ERROR_SUCCESS) return status;
    // The caller's own handle must have the right to query only when its own default value is
    // read.
    if (components.empty()) {
        if ((reference.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    } else {
        // The sub key is opened for reading, which any store allows.
        status = Walk(&reference, components);
        if (status != ERROR_SUCCESS) return status;
    }

    StoredValue stored;
    status = reference.store->QueryValue(reference.id, std::string_view(), &stored);
    std::string text;
    if (status == ERROR_SUCCESS) {
        // Only text types can be returned through this call; a default value of another type is an
        // error even when the caller asks just for the size.
        if (stored.type != REG_SZ && stored.type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
        // The text ends at the first NUL: the bytes "ab", NUL, "cd" give "ab" and a needed size of
        // 3. Data without a NUL is taken whole, and the copy below adds one.
        const auto end = std::find(stored.data.begin(), stored.data.end(), BYTE{0});
        text.assign(stored.data.begin(), end);
    } else if (status != ERROR_FILE_NOT_FOUND) {
        return status;
    }
    // A default value that was never set reads as the empty text.
    const auto needed = static_cast<LONG>(text.size() + 1);
    // With no size pointer there is no buffer either, by the check at the top, so the call only
    // tells whether the value could be read as text.
    if (valueSize == nullptr) return ERROR_SUCCESS;
    if (value != nullptr) {
        if (*valueSize < needed) {
            *valueSize = needed;
            return ERROR_MORE_DATA;
        }
        std::memcpy(value, text.c_str(), text.size() + 1);
    }
    *valueSize = needed;
    return ERROR_SUCCESS;
}

// Builds the whole result first and then copies it if it fits. It uses neither the store nor the
// gate. A variable's value is appended without being searched again, so a "%" inside it stays as
// it is.
DWORD ExpandEnvironmentStrings(const char* source, char* destination, DWORD size) {
    if (source == nullptr) return 0;
    std::string expanded;
    std::string_view rest(source);
    while (!rest.empty()) {
        const std::size_t open = rest.find('%');
        if (open == std::string_view::npos) {
            expanded.append(rest);
            break;
        }
        expanded.append(rest.substr(0, open));
        rest.remove_prefix(open);
        // rest starts with the opening "%", so the search begins at 1 and close is at least 1.
        // Each round therefore shortens rest, and the loop ends.
        const std::size_t close = rest.find('%', 1);
        if (close == std::string_view::npos) {
            expanded.append(rest);  // a lone "%"
            break;
        }
        const std::string name(rest.substr(1, close - 1));
        // "%%" has an empty name and is not looked up: the first "%" is kept, the second is then a
        // lone one, and the text stays "%%".
        const char* variable = name.empty() ? nullptr : std::getenv(name.c_str());
        if (variable != nullptr) {
            expanded.append(variable);
            rest.remove_prefix(close + 1);
        } else {
            // Unknown: kept as written, and its closing "%" may open the next
            // reference ("50% of %HOME%").
            expanded.append(rest.substr(0, close));
            // In "50% of %HOME%", "50" is copied, the name " of " is unknown with close at 5, and
            // "% of " is copied. That leaves "%HOME%", which is then replaced.
            rest.remove_prefix(close);
        }
    }
    // Keeps the length plus its NUL within 32 bits; without it the sum could wrap round to a small
    // number.
    if (expanded.size() >= 0xFFFFFFFFu) return 0;
    const auto needed = static_cast<DWORD>(expanded.size() + 1);
    if (destination != nullptr && size > 0) {
        // A result that does not fit is not cut: the destination becomes the empty text. For "50%
        // of /home/ann" the return value is 17, and a size of 16 gives "" with 17 still returned,
        // so the caller must compare the two.
        if (needed <= size) {
            std::memcpy(destination, expanded.c_str(), needed);
        } else {
            destination[0] = '\0';
        }
    }
    return needed;
}

// Counts handles on every store, not just the current one. Roots are never in the table and so do
// not count.
int OpenRegistryHandleCount() {
    RegistryState& state = State();
    std::lock_guard lock(state.gate);
    const registry_detail::CallDeadline deadline;
    return static_cast<int>(state.handles.size());
}

}  // namespace platform
