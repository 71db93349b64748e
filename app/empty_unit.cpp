// Stands in for a library folder that has no sources yet, so that the folders above it can link it.
namespace orvik {}
