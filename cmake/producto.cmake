# What the Windows files say about the product: tamborel.exe's version resource and manifest,
# and the installer's own version resource. One place, so the two never disagree.
set(TAMBOREL_PRODUCTO "Tamborel")
set(TAMBOREL_EMPRESA "The Tamborel authors")
set(TAMBOREL_DESCRIPCION "Tamborel")
set(TAMBOREL_COMENTARIO "Records the browser's Picture-in-Picture window with OBS Studio")
set(TAMBOREL_COPYRIGHT "Copyright (c) 2026 the Tamborel authors. MIT licence.")
# Windows's versions have four numbers: the project's three and a zero.
set(TAMBOREL_VERSION_CUATRO "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
string(REPLACE "." "," TAMBOREL_VERSION_COMAS "${TAMBOREL_VERSION_CUATRO}")
