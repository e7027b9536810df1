# Runs in the staged folder: writes the ZIP with relative entry names.
file(ARCHIVE_CREATE OUTPUT "${ZIP}" PATHS ${ENTRIES} FORMAT zip)
