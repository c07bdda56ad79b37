# Page 3 moves photos between the database and the local storage through
# photos/.
target_link_libraries(oxbrin_app PUBLIC oxbrin_photos)
