# The translations: one gettext catalog per language in po/ (the languages
# are listed in po/LINGUAS), compiled into the text domain
# vantrosa-print-setup, and merged into the files that desktops, polkit and
# software centres read: each such file is a template in the sources, and
# the file that is built and installed holds the template's texts with every
# language's translation beside them.

find_program(VANTROSA_MSGFMT msgfmt REQUIRED)
set(VANTROSA_TEXT_DOMAIN vantrosa-print-setup)
set(VANTROSA_PO_DIR ${PROJECT_SOURCE_DIR}/po)
# The build puts the compiled catalogs in VANTROSA_LOCALE_DIR, laid out as
# under share/locale, where the launcher finds them (cmake/packaging.cmake).
file(STRINGS ${VANTROSA_PO_DIR}/LINGUAS VANTROSA_LANGUAGES REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VANTROSA_PO_DIR}/LINGUAS)
set(VANTROSA_CATALOGS ${VANTROSA_LANGUAGES})
list(TRANSFORM VANTROSA_CATALOGS PREPEND ${VANTROSA_PO_DIR}/)
list(TRANSFORM VANTROSA_CATALOGS APPEND .po)

# vantrosa_merge_translations(KIND TEMPLATE OUTPUT)
#
# Builds OUTPUT from TEMPLATE with every catalog's translations merged in.
# KIND is `desktop` for a desktop entry, or `xml` for an XML file, whose
# translatable elements gettext's ITS rules name by the file's kind (the
# rules that come with polkit and AppStream, found by the template's name).
# The caller makes a target that depends on OUTPUT.
function(vantrosa_merge_translations kind template output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${VANTROSA_MSGFMT} --${kind} --template=${template} -d ${VANTROSA_PO_DIR} -o ${output}
    DEPENDS ${template} ${VANTROSA_CATALOGS} ${VANTROSA_PO_DIR}/LINGUAS
    VERBATIM)
endfunction()
