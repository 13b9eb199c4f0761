# Run at every build: writes OUTPUT, the version and the git commit the
# program was built from (empty outside a git checkout). The file is only
# touched when its text changes, so an unchanged commit rebuilds nothing.
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE result ERROR_QUIET)
if(NOT result EQUAL 0)
    set(commit "")
endif()
file(WRITE "${OUTPUT}.new"
     "#include \"core/Version.h\"\n\nconst char* const vexaVersion = \"${VERSION}\";\nconst char* const vexaCommit = \"${commit}\";\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
