function defaultTask(cb) {
  cb();
}

exports.default = defaultTask;
