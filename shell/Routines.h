#pragma once
// What the window's routines hand to the modules, for the tests that drive a module with a
// window's state.

#include "shell/Principal.h"
#include "uploads/DetailUploads.h"

namespace velorix::shell {

// The sync period, the CNPJ, the panel settings and the ERP connection of `form`, as a detail
// upload reads them when it starts.
uploads::DetailUpload detailUploadOf(TForm1& form);

}  // namespace velorix::shell
