# The executable `quirewright`: the program body over the application core and its forms.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(quirewright ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_link_libraries(quirewright PRIVATE quire_publish_forms quire_publish quire_word_forms quire_word quire_views quire_workspace quire_app_forms quire_app Qt6::Widgets)
install(TARGETS quirewright RUNTIME DESTINATION bin)
