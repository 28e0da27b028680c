# configure_file(INPUT OUTPUT @ONLY) as a build step, for a template that is
# itself made by the build. The values of its @VARIABLES@ come with -D:
#
#   cmake -DINPUT=FILE -DOUTPUT=FILE -DNAME=VALUE... -P cmake/configure_at_build.cmake
configure_file("${INPUT}" "${OUTPUT}" @ONLY)
