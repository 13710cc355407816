# Where `cmake --install` puts the product, in three components:
#   main       programs in bin/, the control module and its run-time modules in
#              lib/stampwell/, the bridge's JavaScript client in share/stampwell/
#   emulators  the virtual vendor keys and stand-in servers (lib/stampwell/) and
#              their helper programs, left out of a production install
#   tools      the suite's tools
# The programs look for modules in ../lib/stampwell of their own folder, so the
# tree works under any prefix; nothing carries a build path or an RPATH.

get_property(stampwell_modules GLOBAL PROPERTY STAMPWELL_MODULES)
get_property(stampwell_emulators GLOBAL PROPERTY STAMPWELL_EMULATORS)
get_property(stampwell_emulator_programs GLOBAL PROPERTY STAMPWELL_EMULATOR_PROGRAMS)
get_property(stampwell_tools GLOBAL PROPERTY STAMPWELL_TOOLS)

install(TARGETS stampwell regsvr32 RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT main)
install(TARGETS stampwell_module ${stampwell_modules}
        LIBRARY DESTINATION "${STAMPWELL_INSTALL_MODULEDIR}" COMPONENT main)
install(FILES bridge/stampwell.js bridge/demo.html
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/stampwell" COMPONENT main)
# The README with its pictures where its links expect them.
set(stampwell_docdir "${CMAKE_INSTALL_DATAROOTDIR}/doc/stampwell")
install(FILES README.md DESTINATION "${stampwell_docdir}" COMPONENT main)
install(DIRECTORY docs/ DESTINATION "${stampwell_docdir}/docs" COMPONENT main
        FILES_MATCHING PATTERN "*.png")
install(FILES bridge/demo-screenshot.png DESTINATION "${stampwell_docdir}/bridge" COMPONENT main)

# An emulator built into a subfolder of lib/ (a variant under the vendor's
# module name) keeps that subfolder.
foreach(emulator IN LISTS stampwell_emulators)
    get_target_property(output_dir ${emulator} LIBRARY_OUTPUT_DIRECTORY)
    file(RELATIVE_PATH subfolder "${STAMPWELL_LIBRARY_DIR}" "${output_dir}")
    install(TARGETS ${emulator}
            LIBRARY DESTINATION "${STAMPWELL_INSTALL_MODULEDIR}/${subfolder}" COMPONENT emulators)
endforeach()
# Each emulator's README (its settings and injected faults) as README.<folder>.md.
file(GLOB emulator_readmes CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/emulators/*/README.md")
foreach(readme IN LISTS emulator_readmes)
    get_filename_component(folder "${readme}" DIRECTORY)
    get_filename_component(folder "${folder}" NAME)
    install(FILES "${readme}" RENAME "README.${folder}.md"
            DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/stampwell-emulators" COMPONENT emulators)
endforeach()
if(stampwell_emulator_programs)
    install(TARGETS ${stampwell_emulator_programs}
            RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT emulators)
endif()

# Inkwright loads the Quillan viewer and opens its start document from its own
# folder, as on Windows: it gets a folder of its own, and bin/ a link to it.
if(TARGET inkwright)
    list(REMOVE_ITEM stampwell_tools inkwright)
    set(inkwright_dir "${STAMPWELL_INSTALL_MODULEDIR}/inkwright")
    install(TARGETS inkwright RUNTIME DESTINATION "${inkwright_dir}" COMPONENT tools)
    install(FILES tools/inkwright/Resource.pdf DESTINATION "${inkwright_dir}" COMPONENT tools)
    if(TARGET quillan_viewer)
        install(TARGETS quillan_viewer LIBRARY DESTINATION "${inkwright_dir}" COMPONENT tools)
    endif()
    file(RELATIVE_PATH inkwright_link "/${CMAKE_INSTALL_BINDIR}" "/${inkwright_dir}/inkwright")
    install(CODE "
        set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(MAKE_DIRECTORY \"\${bin}\")
        file(CREATE_LINK \"${inkwright_link}\" \"\${bin}/inkwright\" SYMBOLIC)
        message(STATUS \"Installing: \${bin}/inkwright -> ${inkwright_link}\")"
        COMPONENT tools)
endif()
if(stampwell_tools)
    install(TARGETS ${stampwell_tools} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT tools)
endif()

# Everything the install takes, without tests and benchmarks: what
# scripts/package-check.sh builds before packaging.
set(stampwell_installed stampwell regsvr32 stampwell_module ${stampwell_modules}
    ${stampwell_emulators} ${stampwell_emulator_programs} ${stampwell_tools}
    stampwell_packaging_files)
foreach(optional inkwright quillan_viewer)
    if(TARGET ${optional})
        list(APPEND stampwell_installed ${optional})
    endif()
endforeach()
add_custom_target(stampwell_installable DEPENDS ${stampwell_installed})
