#pragma once
// What a fetch of a client's package from the FTP server left: the fetch runs
// in comm, the client settings page's save acts on it.

namespace yarvo {

// A fetch of a client's package from the FTP server.
enum class ServerFetch {
    Fetched,  // the package is here
    Absent,   // the server has none (or an empty one): nothing there to keep
    Failed,   // the fetch failed or the package could not be read
};

// What "Editar" on the settings page leaves for its save: a package that
// could not be read must not be published over.
enum class EditFetch {
    MayPublish,   // read, or nothing to read: the save publishes as usual
    SaveLocally,  // unread: the save writes the client folder and publishes nothing
    SaveRefused,  // fixed folders: only "Cancelar" ends the edit
};

}  // namespace yarvo
