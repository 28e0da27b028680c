# Writes the translation template po/vantrosa-print-setup.pot from every
# source of translatable text: the desktop entry, the polkit action and the
# AppStream description (by gettext's rules for each kind of file, found by
# its name), and the launcher's C++ sources, whose messages are those marked
# with _("...") or N_("...") or passed to translation::formatted (or to
# gettext and its kin).
#
#   cmake -P po/update-template.cmake
#   cmake -DTEMPLATE=OTHER.pot -P po/update-template.cmake   (another path)
#
# The build target update-translations runs it and merges the new template
# into each language's catalog.
cmake_minimum_required(VERSION 3.25)

get_filename_component(source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT DEFINED TEMPLATE)
  set(TEMPLATE "${source_dir}/po/vantrosa-print-setup.pot")
endif()
find_program(XGETTEXT xgettext REQUIRED)

# A source added to the launcher later is read without being listed here;
# its tests print no message of the product's.
file(GLOB launcher_sources RELATIVE "${source_dir}" "${source_dir}/launcher/*.cpp" "${source_dir}/launcher/*.hpp")
list(FILTER launcher_sources EXCLUDE REGEX "_test\\.cpp$")
list(SORT launcher_sources)

# Paths relative to the sources, so the template's references do not depend
# on where the tree is checked out.
execute_process(
  COMMAND "${XGETTEXT}" --from-code=UTF-8 --package-name=vantrosa-print-setup --copyright-holder=Brindlex
    --msgid-bugs-address=packaging@brindlex.invalid --add-comments=TRANSLATORS:
    --keyword=_ --keyword=N_ --keyword=formatted --output=${TEMPLATE}
    launcher/vantrosa-print-setup.desktop.in
    rootside/com.brindlex.vantrosa-print-setup.policy.in
    packaging/debian/com.brindlex.VantrosaPrintSetup.metainfo.xml.in
    ${launcher_sources}
  WORKING_DIRECTORY "${source_dir}"
  COMMAND_ERROR_IS_FATAL ANY)
