// The file-image manager without a worker.
#include "items/FileImageManager.h"

FileImageManager* fileImageManager = nullptr;

void FileImageManager::start() {}

void FileImageManager::stop() {}

void FileImageManager::update() {}
